#include "base/windows_command_line.h"

namespace zolvi {

std::vector<std::string> split_windows_arguments(std::string_view parameters) {
  std::vector<std::string> arguments;
  const std::size_t n = parameters.size();
  std::size_t i = 0;
  while (true) {
    while (i < n && (parameters[i] == ' ' || parameters[i] == '\t')) ++i;
    if (i == n) break;

    std::string argument;
    bool quoted = false;
    while (i < n) {
      const char c = parameters[i];
      if ((c == ' ' || c == '\t') && !quoted) break;
      if (c == '\\') {
        std::size_t run = 0;
        while (i + run < n && parameters[i + run] == '\\') ++run;
        if (i + run < n && parameters[i + run] == '"') {
          argument.append(run / 2, '\\');
          if (run % 2 == 1) {
            argument += '"';
            i += run + 1;
          } else {
            i += run;  // the quote that follows opens or closes a run
          }
        } else {
          argument.append(run, '\\');
          i += run;
        }
      } else if (c == '"') {
        if (quoted && i + 1 < n && parameters[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += c;
        ++i;
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace zolvi
