// Windows: the WebView2 loader finds the runtime (and honours
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER and its other settings by itself).
#include <WebView2.h>
#include <windows.h>

#include "platform/web_view_runtime.h"

namespace zolvi::platform {

std::optional<WebViewRuntime> find_webview_runtime() {
  LPWSTR version = nullptr;
  HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  bool found = SUCCEEDED(result) && version != nullptr;
  CoTaskMemFree(version);
  if (!found) return std::nullopt;
  // The loader picks the executable itself; nothing to name here.
  return WebViewRuntime{};
}

}  // namespace zolvi::platform
