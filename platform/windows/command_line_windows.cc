// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/command_line.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

std::vector<std::string> command_line_arguments(int, char**) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return {};
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  // WideCharToMultiByte writes U+FFFD for a lone surrogate.
  for (int i = 0; i < count; ++i) out.push_back(to_utf8(arguments[i]));
  LocalFree(arguments);
  return out;
}

}  // namespace zolvi::platform
