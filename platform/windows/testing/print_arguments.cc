// Prints the process's command-line arguments as platform::command_line_arguments
// gives them, as one JSON list on standard output. For
// command_line_windows_test.cc.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/command_line.h"

int main(int argc, char** argv) {
  const std::string text = nlohmann::json(zolvi::platform::command_line_arguments(argc, argv)).dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
