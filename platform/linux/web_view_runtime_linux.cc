#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/runtime_search.h"
#include "platform/web_view_runtime.h"

namespace zolvi::platform {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> search_folder(std::string_view folder) {
  // An empty PATH entry means the current folder to a shell; a runtime taken
  // from wherever the client happens to be started is not one we want.
  if (folder.empty() || folder.front() != '/') return std::nullopt;
  for (std::string_view name : kRuntimeProgramNames) {
    std::string candidate(folder);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> search_runtime_executable(std::optional<std::string_view> browser_folder,
                                                     std::string_view path_list) {
  if (browser_folder) return search_folder(*browser_folder);
  while (true) {
    std::size_t colon = path_list.find(':');
    if (auto found = search_folder(path_list.substr(0, colon))) return found;
    if (colon == std::string_view::npos) return std::nullopt;
    path_list.remove_prefix(colon + 1);
  }
}

std::optional<WebViewRuntime> find_webview_runtime() {
  const char* folder = std::getenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
  const char* path = std::getenv("PATH");
  std::optional<std::string_view> browser_folder;
  if (folder) browser_folder = folder;
  auto found = search_runtime_executable(browser_folder, path ? path : "/usr/local/bin:/usr/bin:/bin");
  if (!found) return std::nullopt;
  return WebViewRuntime{*found};
}

}  // namespace zolvi::platform
