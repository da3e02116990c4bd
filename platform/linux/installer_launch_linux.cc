#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "base/quoted_path.h"
#include "base/windows_command_line.h"
#include "platform/installer_launch.h"
#include "platform/linux/executable_search.h"
#include "platform/process.h"

namespace zolvi::platform {

namespace {

// The first executable regular file named `wine` in an absolute PATH folder.
std::optional<std::string> find_wine() {
  static constexpr std::string_view kWine[] = {"wine"};
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  return find_executable_on_path(path, kWine);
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
