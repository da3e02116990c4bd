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

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote gets one more
    // to make it literal; elsewhere they stand for themselves.
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // They come before the closing quote.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace zolvi
