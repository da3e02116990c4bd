#include "platform/command_line.h"

namespace zolvi::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  if (argc <= 0 || !argv) return {};
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace zolvi::platform
