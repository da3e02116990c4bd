// Matches an arbitrary pattern against an arbitrary text (the input split at
// its first NUL byte) and checks what must hold for any pair: a pattern
// without "*", "?" or "[" matches only itself; a match stays a match with
// "*" in front of the pattern and a character in front of the text, and with
// "*" after the pattern and a character after the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  if (split == std::string_view::npos) split = input.size() / 2;
  std::string_view pattern = input.substr(0, split);
  std::string_view text = input.substr(std::min(split + 1, input.size()));

  const bool matched = zolvi::glob_match(pattern, text);
  if (pattern.find_first_of("*?[") == std::string_view::npos && matched != (pattern == text)) std::abort();
  if (zolvi::glob_match("*", text) != true) std::abort();
  if (matched) {
    if (!zolvi::glob_match("*" + std::string(pattern), "x" + std::string(text))) std::abort();
    if (!zolvi::glob_match(std::string(pattern) + "*", std::string(text) + "x")) std::abort();
  }
  return 0;
}
