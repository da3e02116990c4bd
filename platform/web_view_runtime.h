// Finding the web view runtime installed on the machine, the way the WebView2
// loader does: when the environment names a browser folder
// (WEBVIEW2_BROWSER_EXECUTABLE_FOLDER) only that folder is looked at,
// otherwise the machine's installed runtime is used. On Linux the runtime is a
// Chromium-family browser found on PATH. The answer is kept by the caller:
// the search runs once at start. Any thread.
#pragma once

#include <optional>
#include <string>

namespace zolvi::platform {

struct WebViewRuntime {
  std::string executable;  // absolute path of the browser program
};

// None when no runtime is installed (or the named folder holds none).
std::optional<WebViewRuntime> find_webview_runtime();

}  // namespace zolvi::platform
