// Parses arbitrary bytes as a date; a date that parses must be writable, and
// what is written must read back as the same date.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/rfc3339.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto date = zolvi::updater::parse_rfc3339(input);
  if (!date) return 0;
  auto written = zolvi::updater::format_rfc3339(*date);
  if (!written) std::abort();
  auto again = zolvi::updater::parse_rfc3339(*written);
  if (!again || !(*again == *date)) std::abort();
  return 0;
}
