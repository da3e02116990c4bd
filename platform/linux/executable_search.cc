#include "platform/linux/executable_search.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zolvi::platform {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_executable_in(std::string_view folder,
                                              std::span<const std::string_view> names) {
  if (folder.empty() || folder.front() != '/') return std::nullopt;
  for (std::string_view name : names) {
    std::string candidate(folder);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> find_executable_on_path(std::string_view path_list,
                                                   std::span<const std::string_view> names) {
  while (true) {
    const std::size_t colon = path_list.find(':');
    if (auto found = find_executable_in(path_list.substr(0, colon), names)) return found;
    if (colon == std::string_view::npos) return std::nullopt;
    path_list.remove_prefix(colon + 1);
  }
}

}  // namespace zolvi::platform
