/*
 * Checks header names and values byte by byte, supplies a default Accept and parses a
 * Content-Length, keeping no state between calls.
 */
#include "updater/header_rules.h"

#include <limits>
#include <string>

#include "base/strings.h"

namespace zolvi::updater {
namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds 'A' (0x41) onto 'a' (0x61), so one range covers both cases; '@' and '['
  // become '`' and '{', just outside it.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

HttpHeaders with_default_accept(HttpHeaders headers, std::string_view accept) {
  for (const HttpHeader& header : headers) {
    if (ascii_iequals(header.name, "accept")) return headers;
  }
  headers.push_back(HttpHeader{"Accept", std::string(accept)});
  return headers;
}

bool is_valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_token_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view value) {
  for (char c : value) {
    // Where char is signed, a byte such as 0xC3 would be negative without this cast and be refused
    // as a control character.
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x21 || byte > 0x7E)) return std::nullopt;
  }
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so nothing wraps: at length 1844674407370955161 a digit 5 gives
    // the maximum, while 6 lowers the bound to 1844674407370955160 and is refused.
    if (length > (kMax - digit) / 10) return std::nullopt;
    length = length * 10 + digit;
  }
  return length;
}

}  // namespace zolvi::updater
