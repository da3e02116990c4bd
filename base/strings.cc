/*
 * Converts and checks text byte by byte, without regard to locale. The UTF-8 half rests on one
 * decoder step that reports either a valid sequence's length or how many bytes a single
 * replacement covers. The validity check and the repair both scan with it, so they agree on what
 * is malformed. The percent and hexadecimal helpers share one digit table for reading, and input
 * that does not fit is passed through, not reported.
 */
#include "base/strings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zolvi {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there do not
// start one. `*subpart` receives how many bytes form the maximal invalid
// subpart in that case (at least 1), which is what one U+FFFD replaces.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t* subpart) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) return 1;

  std::size_t need = 0;
  std::uint8_t lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // The four special leads narrow the second byte only: E0 and F0 would otherwise admit overlong
    // forms, ED surrogates, and F4 code points above U+10FFFF.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    *subpart = 1;
    return 0;
  }

  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) break;
    const std::uint8_t b = byte(i + k);
    if (b < lower || b > upper) break;
    // From the third byte on, the full continuation range applies again, whatever the lead was.
    lower = 0x80;
    upper = 0xBF;
  }
  // The loop passes `need` only when every continuation byte fitted. Otherwise k counts the bytes
  // accepted so far: E2 82 followed by "x" stops at k = 2, so one replacement covers both and "x"
  // is read afresh.
  if (k > need) return need + 1;
  *subpart = k;
  return 0;
}

std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII needs no decoding: skip it eight bytes at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, sizeof word);
      // A set top bit in any of the eight bytes ends the skip; the mask is the same for each byte,
      // so byte order does not matter.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= s.size()) break;
    std::size_t subpart = 0;
    const std::size_t length = utf8_sequence(s, i, &subpart);
    if (length == 0) return i;
    i += length;
  }
  return s.size();
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_percent_encoded(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" passes with 2 < 3, while "%4" fails and is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) { return first_invalid_utf8(bytes) == bytes.size(); }

std::string repair_utf8(std::string bytes) {
  std::size_t i = first_invalid_utf8(bytes);
  // Valid input is handed back without building a second string.
  if (i == bytes.size()) return bytes;

  std::string_view s = bytes;
  std::string out;
  out.reserve(s.size() + 16);
  out.append(s.substr(0, i));
  while (i < s.size()) {
    std::size_t subpart = 0;
    const std::size_t length = utf8_sequence(s, i, &subpart);
    if (length == 0) {
      out.append(kReplacement);
      i += subpart;
    } else {
      out.append(s.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      // Always three octal digits, the most such an escape can take, so a digit that follows in
      // the text is not drawn into it. The longest result, such as \377, needs five bytes with its
      // NUL.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace zolvi
