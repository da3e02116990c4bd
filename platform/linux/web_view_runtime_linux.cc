/*
 * Picks the browser program that serves as web view runtime: one function reads the environment
 * and hands it to the other, whose search depends on its arguments and the fixed list of program
 * names.
 */
#include <cstdlib>

#include "platform/linux/executable_search.h"
#include "platform/linux/runtime_search.h"
#include "platform/web_view_runtime.h"

namespace zolvi::platform {

std::optional<std::string> search_runtime_executable(std::optional<std::string_view> browser_folder,
                                                     std::string_view path_list) {
  if (browser_folder) return find_executable_in(*browser_folder, kRuntimeProgramNames);
  return find_executable_on_path(path_list, kRuntimeProgramNames);
}

std::optional<WebViewRuntime> find_webview_runtime() {
  const char* folder = std::getenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
  const char* path = std::getenv("PATH");
  std::optional<std::string_view> browser_folder;
  // A variable that is set but empty still counts as a named folder, so PATH is not searched.
  if (folder) browser_folder = folder;
  auto found = search_runtime_executable(browser_folder, path ? path : "/usr/local/bin:/usr/bin:/bin");
  if (!found) return std::nullopt;
  return WebViewRuntime{*found};
}

}  // namespace zolvi::platform
