#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/dot_segments.h"
#include "platform/full_path.h"
#include "platform/system_error.h"

namespace zolvi::platform {

namespace {

Result<std::string> current_directory() {
  std::string buffer(256, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return make_error(last_system_error_text());
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

}  // namespace

// Normalised by the text alone, as GetFullPathNameW does on Windows: ".."
// takes back the segment written before it even when that one is a symbolic
// link, and ".." at the root stays at the root.
Result<std::string> full_path(std::string_view path) {
  std::string joined;
  if (path.front() != '/') {
    auto directory = current_directory();
    if (!directory) return directory.take_error();
    joined = std::move(*directory) + "/";
  }
  joined += path;

  std::string full = remove_dot_segments(joined, "/");
  if (joined.back() == '/' && full.size() > 1) full += '/';
  return full;
}

bool path_exists(std::string_view path) {
  struct stat info;
  return stat(std::string(path).c_str(), &info) == 0;
}

bool is_folder(std::string_view path) {
  struct stat info;
  return stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace zolvi::platform
