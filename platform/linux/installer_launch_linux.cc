#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "base/quoted_path.h"
#include "base/windows_command_line.h"
#include "platform/installer_launch.h"
#include "platform/process.h"

namespace zolvi::platform {

namespace {

// The first executable regular file named `wine` in a PATH folder. Empty
// entries, which would mean the current folder, are skipped.
std::optional<std::string> find_wine() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      std::string candidate = std::string(folder) + "/wine";
      struct stat info;
      if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// One write, so that the line is not interleaved with other output.
void report(const std::string& line) {
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void open_installer(const std::string& file, const std::string& parameters) {
  const std::string what = "file " + quote_path(file) + ", parameters " + quote_path(parameters);
  const std::optional<std::string> wine = find_wine();
  if (!wine) {
    report("installer not opened, no wine on PATH: " + what + "\n");
    return;
  }
  std::vector<std::string> arguments{file};
  for (std::string& argument : split_windows_arguments(parameters)) arguments.push_back(std::move(argument));
  if (Status started = start_detached(*wine, arguments); !started)
    report("installer not opened, wine did not start (" + started.error() + "): " + what + "\n");
}

}  // namespace zolvi::platform
