/*
 * Turns IPv6 text into eight 16-bit pieces and back. Parsing reads left to right with `p` as the
 * text position and `piece` as the next slot, notes where "::" stood, and moves the pieces after
 * it to the end once the text is used up. Writing first finds the zero run to shorten, then prints
 * the pieces around it.
 */
#include "base/ipv6_address.h"

#include <optional>
#include <utility>

#include "base/strings.h"

namespace zolvi {

Result<Ipv6Address> parse_ipv6(std::string_view in) {
  Ipv6Address pieces{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Past the end this gives -1, which no byte equals, so looking ahead needs no length check.
  auto c = [&](std::size_t at) -> int { return at < in.size() ? static_cast<unsigned char>(in[at]) : -1; };
  const Error invalid = make_error(std::string(kInvalidIpv6Address));

  if (c(p) == ':') {
    if (c(p + 1) != ':') return invalid;
    p += 2;
    compress = ++piece;
  }
  while (c(p) != -1) {
    if (piece == 8) return invalid;
    if (c(p) == ':') {
      if (compress) return invalid;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && is_ascii_hex(c(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(c(p)));
      ++p;
      ++length;
    }
    if (c(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return invalid;
      // Goes back over digits just read as hexadecimal, since the IPv4 part is decimal.
      p -= length;
      if (piece > 6) return invalid;
      int numbers_seen = 0;
      while (c(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (c(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return invalid;
        }
        if (!is_ascii_digit(c(p))) return invalid;
        while (is_ascii_digit(c(p))) {
          int number = c(p) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return invalid;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return invalid;
          ++p;
        }
        // Two numbers share a piece: 192 then 168 gives 192 * 0x100 + 168 = 0xc0a8.
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid;
      break;
    } else if (c(p) == ':') {
      ++p;
      if (c(p) == -1) return invalid;
    } else if (c(p) != -1) {
      return invalid;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // The pieces after "::" go to the end, last first: "1::2" holds {1, 0, 2} with `compress` 2
    // and `piece` 3, so one swap moves the 2 from slot 2 to slot 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid;
  }
  return pieces;
}

std::string serialize_ipv6(const Ipv6Address& pieces) {
  // The first longest run of two or more zero pieces is written "::".
  std::optional<std::size_t> run_start;
  // Starting at 1 keeps a lone zero from counting, and `>` keeps the first of equal runs.
  std::size_t run_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > run_length) {
      run_start = i;
      run_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && pieces[i] == 0) continue;
    ignore_zero = false;
    if (run_start == i) {
      // A piece before the run has already written one colon.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    for (unsigned v = pieces[i]; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    out += hex;
    if (i != 7) out += ':';
  }
  return out;
}

}  // namespace zolvi
