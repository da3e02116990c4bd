// WebView2Loader.dll, Microsoft's redistributable loader, taken from the
// executable's own folder at run time (never from the search path, so no
// other folder can slip in a DLL of that name). The loader finds the
// installed runtime and honours the WEBVIEW2_* environment settings itself.
// For the Windows sources only. Main thread.
#pragma once

#include <string>

#include "base/result.h"
#include "platform/windows/webview2.h"

namespace zolvi::platform {

struct WebView2Loader {
  CreateCoreWebView2EnvironmentWithOptionsFunction create_environment = nullptr;
  GetAvailableCoreWebView2BrowserVersionStringFunction available_browser_version = nullptr;
};

// The full path where the loader is looked for: the executable's folder and
// kWebView2LoaderDll.
Result<std::string> webview2_loader_path();

// Loads the loader on the first call and keeps it for the life of the
// process. Fails with "<path>: <the system's error text>" when the DLL
// cannot be loaded, or names the export it lacks.
Result<WebView2Loader> load_webview2_loader();

}  // namespace zolvi::platform
