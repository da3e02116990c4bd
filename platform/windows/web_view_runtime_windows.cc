// Windows: the runtime is whatever WebView2Loader.dll (beside the executable)
// finds; it honours WEBVIEW2_BROWSER_EXECUTABLE_FOLDER and its other
// settings by itself. A loader that cannot be loaded means no runtime, and
// says why on standard error.
#include <windows.h>

#include <string>

#include "base/print_line.h"
#include "platform/web_view_runtime.h"
#include "platform/windows/webview2_loader.h"

namespace zolvi::platform {

std::optional<WebViewRuntime> find_webview_runtime() {
  auto loader = load_webview2_loader();
  if (!loader) {
    print_line("cannot load the WebView2 loader " + loader.error());
    return std::nullopt;
  }
  LPWSTR version = nullptr;
  const HRESULT result = loader->available_browser_version(nullptr, &version);
  const bool found = SUCCEEDED(result) && version != nullptr && *version != L'\0';
  CoTaskMemFree(version);
  if (!found) return std::nullopt;
  // The loader picks the runtime's executable itself when the environment is
  // created; there is nothing to name here.
  return WebViewRuntime{};
}

}  // namespace zolvi::platform
