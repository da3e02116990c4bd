// Parses arbitrary bytes as a version; a text that parses must be its own
// canonical form, since the syntax allows no other spelling.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto version = zolvi::Version::parse(input);
  if (!version) return 0;
  if (version->to_string() != input) std::abort();
  if ((*version <=> *version) != 0 || zolvi::is_newer(zolvi::NewerTest::kDiffers, *version, *version))
    std::abort();
  return 0;
}
