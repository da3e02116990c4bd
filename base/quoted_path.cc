/*
 * Builds the quoted text in one pass over the bytes. Bytes from 0x80 up are tried as a UTF-8
 * sequence and copied whole or escaped one at a time; ASCII bytes go through the switch.
 */
#include "base/quoted_path.h"

#include <cstdint>

#include "base/strings.h"

namespace zolvi {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// How many bytes the UTF-8 sequence that `lead` starts is long, or 0 when no
// sequence starts with it.
std::size_t sequence_length(std::uint8_t lead) {
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF, so
  // they get 0, as do continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string quote_path(std::string_view path) {
  std::string out = "\"";
  out.reserve(path.size() + 2);
  std::size_t i = 0;
  while (i < path.size()) {
    const auto byte = static_cast<std::uint8_t>(path[i]);
    if (byte >= 0x80) {
      const std::size_t length = sequence_length(byte);
      // The test for 0 must stay: an empty piece counts as valid UTF-8, so without it `i` would
      // not advance and the loop would never end.
      if (length != 0 && i + length <= path.size() && is_valid_utf8(path.substr(i, length))) {
        out.append(path.substr(i, length));
        i += length;
      } else {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
        // Only the lead is used up; the bytes after it are examined afresh.
        ++i;
      }
      continue;
    }
    switch (byte) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          if (byte >= 0x10) out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
          out += '}';
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace zolvi
