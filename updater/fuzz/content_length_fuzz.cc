// Reads arbitrary text as a Content-Length value, as a server may send it,
// and compares the result with a plain reading of the rule: an optional "+"
// then decimal digits that fit 64 bits, nothing else; everything else is no
// length at all.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "updater/header_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view value(reinterpret_cast<const char*>(data), size);
  std::optional<std::uint64_t> length = zolvi::updater::parse_content_length(value);

  std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
  std::optional<std::uint64_t> expected;
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    std::uint64_t parsed = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error == std::errc() && end == digits.data() + digits.size()) expected = parsed;
  }
  if (length != expected) std::abort();
  return 0;
}
