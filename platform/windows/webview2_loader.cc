#include "platform/windows/webview2_loader.h"

#include <windows.h>

#include "platform/executable_path.h"
#include "platform/system_error.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

Result<std::string> webview2_loader_path() {
  auto executable = current_executable_path();
  if (!executable) return executable.take_error();
  const std::size_t separator = executable->find_last_of("\\/");
  std::string folder = separator == std::string::npos ? std::string() : executable->substr(0, separator + 1);
  return folder + to_utf8(kWebView2LoaderDll);
}

Result<WebView2Loader> load_webview2_loader() {
  auto path = webview2_loader_path();
  if (!path) return path.take_error();
  auto wide = to_wide(*path);
  if (!wide) return wide.take_error();
  // A second LoadLibraryW of the same file gives the module already loaded.
  HMODULE module = LoadLibraryW(wide->c_str());
  if (!module) return make_error(*path + ": " + last_system_error_text());
  WebView2Loader loader;
  loader.create_environment = find_export<CreateCoreWebView2EnvironmentWithOptionsFunction>(
      module, kCreateCoreWebView2EnvironmentWithOptions);
  loader.available_browser_version = find_export<GetAvailableCoreWebView2BrowserVersionStringFunction>(
      module, kGetAvailableCoreWebView2BrowserVersionString);
  if (!loader.create_environment)
    return make_error(*path + ": no export " + kCreateCoreWebView2EnvironmentWithOptions);
  if (!loader.available_browser_version)
    return make_error(*path + ": no export " + kGetAvailableCoreWebView2BrowserVersionString);
  return loader;
}

}  // namespace zolvi::platform
