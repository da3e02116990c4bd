// Splits arbitrary text by the Windows command-line rules, then writes every
// argument back with quote_windows_argument: the written text must split to
// the same arguments. And one arbitrary argument, written alone, reads back as
// exactly itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/windows_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments = zolvi::split_windows_arguments(text);
  std::string written;
  for (const std::string& argument : arguments) {
    if (!written.empty()) written += ' ';
    written += zolvi::quote_windows_argument(argument);
  }
  if (zolvi::split_windows_arguments(written) != arguments) std::abort();

  std::vector<std::string> one = zolvi::split_windows_arguments(zolvi::quote_windows_argument(text));
  if (one.size() != 1 || one[0] != text) std::abort();
  return 0;
}
