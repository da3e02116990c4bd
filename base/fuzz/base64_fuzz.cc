// Decodes arbitrary text as Base64: decoding is strict, so a text that decodes
// is the one canonical encoding of its bytes; and any bytes encode to a text
// that decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "base/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = zolvi::base64::decode(text);
  if (decoded && zolvi::base64::encode(*decoded) != text) std::abort();

  std::span<const std::uint8_t> bytes(data, size);
  auto back = zolvi::base64::decode(zolvi::base64::encode(bytes));
  if (!back || !std::equal(back->begin(), back->end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
