// Small text helpers shared by every subsystem: ASCII case, hexadecimal
// digits, percent-decoding and -encoding, and UTF-8 validity. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zolvi {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with the letters A to Z lower-cased; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Whether `a` and `b` are equal when ASCII letters compare without case.
bool ascii_iequals(std::string_view a, std::string_view b);

// The value of a hexadecimal digit (either case), or -1.
int hex_value(char c);

// Whether `c`, a byte or code point as the parsers read them (-1 at the end
// of the input), is an ASCII digit, or a hexadecimal digit of either case.
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(int c) { return c >= 0 && c <= 0xFF && hex_value(static_cast<char>(c)) >= 0; }

// "%" followed by two hexadecimal digits becomes that byte; any other "%" is
// kept as it is.
std::string percent_decode(std::string_view text);

// Appends `byte` as "%" and two upper-case hexadecimal digits.
void append_percent_encoded(std::string& out, unsigned char byte);

// `text` with each byte for which `must_encode(byte)` holds written as
// append_percent_encoded() writes it, every other byte as it is.
template <typename Predicate>
std::string percent_encode(std::string_view text, Predicate must_encode) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (must_encode(byte)) {
      append_percent_encoded(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

// Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as valid UTF-8: every maximal invalid subpart becomes one U+FFFD,
// the way web browsers decode.
std::string repair_utf8(std::string bytes);

// A C++ string literal holding `text` exactly, for the sources the build
// generates: quotes and backslashes escaped, every byte outside printable
// ASCII and every "?" (which could start a trigraph) as an octal escape.
std::string cpp_string_literal(std::string_view text);

}  // namespace zolvi
