/*
 * Converts bytes to Base64 text and back, with both directions sharing one alphabet: encoding
 * indexes it, and decoding uses a reverse table built from it at compile time. Encoding takes
 * three bytes at a time and pads the rest. Decoding runs whole quads through a plain loop and
 * keeps the last one for a slower pass that checks padding and leftover bits. The first failed
 * check ends decoding with an error, so the order of the checks decides which message a caller
 * sees.
 */
#include "base/base64.h"

#include <array>

namespace zolvi::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;
constexpr char kPad = '=';

// Maps a byte to its 6-bit value, or to kInvalid outside the alphabet. The pad sign is invalid
// here too, so padding before the last quad is refused as a symbol.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = make_decode_table();

Error invalid_symbol(std::size_t offset, unsigned char byte) {
  return make_error("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole quads: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  std::size_t rest = bytes.size() - i;
  // For "f" (0x66) the top six bits are 25, "Z", and the next six are 32, "g", whose low four bits
  // are zero as decode requires.
  if (rest == 1) {
    std::uint32_t n = bytes[i] << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kPad;
  }
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The error positions and their order follow the widely used strict decoder
// whose texts release tooling prints, so a signature that fails here fails
// with the same words there.
Result<std::vector<std::uint8_t>> decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (text.empty()) return out;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t len = text.size();
  const std::size_t rem = len % 4;

  // A lone trailing symbol that is not in the alphabet (a newline, say) is
  // reported before anything else.
  if (rem == 1 && in[len - 1] != kPad && kDecode[in[len - 1]] == kInvalid) {
    return invalid_symbol(len - 1, in[len - 1]);
  }

  // Every quad but the last is decoded here; the last may carry padding.
  std::size_t body = len - rem;
  // A full last quad is held back: "Zm9vYg==" has length 8, so body is 4.
  if (rem == 0) body = body >= 4 ? body - 4 : 0;
  out.reserve(len / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t m = kDecode[in[i + k]];
      if (m == kInvalid) return invalid_symbol(i + k, in[i + k]);
      n = (n << 6) | m;
    }
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  }

  std::size_t morsel_count = 0;
  std::size_t pad_count = 0;
  std::size_t first_pad = 0;
  unsigned char last_symbol = 0;
  std::array<std::uint8_t, 4> morsels{};
  for (std::size_t offset = body; offset < len; ++offset) {
    unsigned char b = in[offset];
    if (b == kPad) {
      if (pad_count == 0) first_pad = offset;
      ++pad_count;
      continue;
    }
    // A symbol after padding is blamed on the first pad, not on itself.
    if (pad_count > 0) return invalid_symbol(first_pad, kPad);
    std::uint8_t m = kDecode[b];
    if (m == kInvalid) return invalid_symbol(offset, b);
    last_symbol = b;
    morsels[morsel_count++] = m;
  }
  // One symbol holds only 6 bits, less than a byte. This comes before the padding check, which
  // "Z===" would pass with 1 + 3 = 4.
  if (morsel_count < 2) {
    return make_error("Invalid input length: " + std::to_string(body + morsel_count));
  }
  if ((pad_count + morsel_count) % 4 != 0) return make_error("Invalid padding");

  const std::size_t byte_count = morsel_count * 6 / 8;
  // Packs the symbols from the top bit down; absent ones stay zero.
  std::uint32_t n = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                    (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  // Masks the bits below the decoded bytes. In "Zh==", "h" is 33, so bit 20 is set under the mask
  // 0x00ffffff and the text is refused.
  const std::uint32_t unused = ~std::uint32_t{0} >> (byte_count * 8);
  if ((n & unused) != 0) {
    return make_error("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                      std::to_string(body + morsel_count - 1) + ".");
  }
  for (std::size_t k = 0; k < byte_count; ++k) out.push_back(static_cast<std::uint8_t>(n >> (24 - 8 * k)));
  return out;
}

}  // namespace zolvi::base64
