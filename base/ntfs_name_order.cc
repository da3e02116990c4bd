/*
 * Orders file names without regard to case by comparing them as upper-cased UTF-16. A name is
 * repaired if it is not valid UTF-8, converted to UTF-16 and mapped unit by unit through a table
 * of upper-case runs; the result is its key. The comparison takes the keys first, then the units
 * before upper-casing, then the raw bytes, so only names with identical bytes tie. Nothing is
 * cached: each comparison builds its keys anew.
 */
#include "base/ntfs_name_order.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/strings.h"

namespace zolvi {
namespace {

// Runs of code units with the same upper-case offset: every `stride`-th unit
// from `first` to `last` maps to unit + `delta`. Made from Unicode 14's
// UnicodeData simple upper-case mappings of the BMP where the upper case is a
// single BMP unit; sorted by `first`, the runs do not overlap.
struct UpcaseRun {
  // The search in ntfs_upcase looks at this field alone, so a new run must go in at its sorted
  // place.
  std::uint16_t first;
  // Inclusive, and itself a mapped unit: with stride 2 it lies an even distance from `first`.
  std::uint16_t last;
  // Wider than 16 bits because some offsets do not fit a signed 16-bit value: 0xAB70 - 38864 is
  // 0x13A0.
  std::int32_t delta;
  // 2 where upper and lower case alternate: the run from 0x0101 maps 0x0103 to 0x0102 and leaves
  // 0x0102 alone. Zero would divide by zero in ntfs_upcase.
  std::uint8_t stride;
};

// A unit in no run is its own upper case, as 0x00DF is. No run touches the surrogates 0xD800 to
// 0xDFFF, so characters beyond the BMP pass through unchanged and keep their case in the key.
constexpr UpcaseRun kUpcaseRuns[] = {
    {0x0061, 0x007A, -32, 1},    {0x00B5, 0x00B5, 743, 1},   {0x00E0, 0x00F6, -32, 1},
    {0x00F8, 0x00FE, -32, 1},    {0x00FF, 0x00FF, 121, 1},   {0x0101, 0x012F, -1, 2},
    {0x0131, 0x0131, -232, 1},   {0x0133, 0x0137, -1, 2},    {0x013A, 0x0148, -1, 2},
    {0x014B, 0x0177, -1, 2},     {0x017A, 0x017E, -1, 2},    {0x017F, 0x017F, -300, 1},
    {0x0180, 0x0180, 195, 1},    {0x0183, 0x0185, -1, 2},    {0x0188, 0x0188, -1, 1},
    {0x018C, 0x018C, -1, 1},     {0x0192, 0x0192, -1, 1},    {0x0195, 0x0195, 97, 1},
    {0x0199, 0x0199, -1, 1},     {0x019A, 0x019A, 163, 1},   {0x019E, 0x019E, 130, 1},
    {0x01A1, 0x01A5, -1, 2},     {0x01A8, 0x01A8, -1, 1},    {0x01AD, 0x01AD, -1, 1},
    {0x01B0, 0x01B0, -1, 1},     {0x01B4, 0x01B6, -1, 2},    {0x01B9, 0x01B9, -1, 1},
    {0x01BD, 0x01BD, -1, 1},     {0x01BF, 0x01BF, 56, 1},    {0x01C5, 0x01C5, -1, 1},
    {0x01C6, 0x01C6, -2, 1},     {0x01C8, 0x01C8, -1, 1},    {0x01C9, 0x01C9, -2, 1},
    {0x01CB, 0x01CB, -1, 1},     {0x01CC, 0x01CC, -2, 1},    {0x01CE, 0x01DC, -1, 2},
    {0x01DD, 0x01DD, -79, 1},    {0x01DF, 0x01EF, -1, 2},    {0x01F2, 0x01F2, -1, 1},
    {0x01F3, 0x01F3, -2, 1},     {0x01F5, 0x01F5, -1, 1},    {0x01F9, 0x021F, -1, 2},
    {0x0223, 0x0233, -1, 2},     {0x023C, 0x023C, -1, 1},    {0x023F, 0x0240, 10815, 1},
    {0x0242, 0x0242, -1, 1},     {0x0247, 0x024F, -1, 2},    {0x0250, 0x0250, 10783, 1},
    {0x0251, 0x0251, 10780, 1},  {0x0252, 0x0252, 10782, 1}, {0x0253, 0x0253, -210, 1},
    {0x0254, 0x0254, -206, 1},   {0x0256, 0x0257, -205, 1},  {0x0259, 0x0259, -202, 1},
    {0x025B, 0x025B, -203, 1},   {0x025C, 0x025C, 42319, 1}, {0x0260, 0x0260, -205, 1},
    {0x0261, 0x0261, 42315, 1},  {0x0263, 0x0263, -207, 1},  {0x0265, 0x0265, 42280, 1},
    {0x0266, 0x0266, 42308, 1},  {0x0268, 0x0268, -209, 1},  {0x0269, 0x0269, -211, 1},
    {0x026A, 0x026A, 42308, 1},  {0x026B, 0x026B, 10743, 1}, {0x026C, 0x026C, 42305, 1},
    {0x026F, 0x026F, -211, 1},   {0x0271, 0x0271, 10749, 1}, {0x0272, 0x0272, -213, 1},
    {0x0275, 0x0275, -214, 1},   {0x027D, 0x027D, 10727, 1}, {0x0280, 0x0280, -218, 1},
    {0x0282, 0x0282, 42307, 1},  {0x0283, 0x0283, -218, 1},  {0x0287, 0x0287, 42282, 1},
    {0x0288, 0x0288, -218, 1},   {0x0289, 0x0289, -69, 1},   {0x028A, 0x028B, -217, 1},
    {0x028C, 0x028C, -71, 1},    {0x0292, 0x0292, -219, 1},  {0x029D, 0x029D, 42261, 1},
    {0x029E, 0x029E, 42258, 1},  {0x0345, 0x0345, 84, 1},    {0x0371, 0x0373, -1, 2},
    {0x0377, 0x0377, -1, 1},     {0x037B, 0x037D, 130, 1},   {0x03AC, 0x03AC, -38, 1},
    {0x03AD, 0x03AF, -37, 1},    {0x03B1, 0x03C1, -32, 1},   {0x03C2, 0x03C2, -31, 1},
    {0x03C3, 0x03CB, -32, 1},    {0x03CC, 0x03CC, -64, 1},   {0x03CD, 0x03CE, -63, 1},
    {0x03D0, 0x03D0, -62, 1},    {0x03D1, 0x03D1, -57, 1},   {0x03D5, 0x03D5, -47, 1},
    {0x03D6, 0x03D6, -54, 1},    {0x03D7, 0x03D7, -8, 1},    {0x03D9, 0x03EF, -1, 2},
    {0x03F0, 0x03F0, -86, 1},    {0x03F1, 0x03F1, -80, 1},   {0x03F2, 0x03F2, 7, 1},
    {0x03F3, 0x03F3, -116, 1},   {0x03F5, 0x03F5, -96, 1},   {0x03F8, 0x03F8, -1, 1},
    {0x03FB, 0x03FB, -1, 1},     {0x0430, 0x044F, -32, 1},   {0x0450, 0x045F, -80, 1},
    {0x0461, 0x0481, -1, 2},     {0x048B, 0x04BF, -1, 2},    {0x04C2, 0x04CE, -1, 2},
    {0x04CF, 0x04CF, -15, 1},    {0x04D1, 0x052F, -1, 2},    {0x0561, 0x0586, -48, 1},
    {0x10D0, 0x10FA, 3008, 1},   {0x10FD, 0x10FF, 3008, 1},  {0x13F8, 0x13FD, -8, 1},
    {0x1C80, 0x1C80, -6254, 1},  {0x1C81, 0x1C81, -6253, 1}, {0x1C82, 0x1C82, -6244, 1},
    {0x1C83, 0x1C84, -6242, 1},  {0x1C85, 0x1C85, -6243, 1}, {0x1C86, 0x1C86, -6236, 1},
    {0x1C87, 0x1C87, -6181, 1},  {0x1C88, 0x1C88, 35266, 1}, {0x1D79, 0x1D79, 35332, 1},
    {0x1D7D, 0x1D7D, 3814, 1},   {0x1D8E, 0x1D8E, 35384, 1}, {0x1E01, 0x1E95, -1, 2},
    {0x1E9B, 0x1E9B, -59, 1},    {0x1EA1, 0x1EFF, -1, 2},    {0x1F00, 0x1F07, 8, 1},
    {0x1F10, 0x1F15, 8, 1},      {0x1F20, 0x1F27, 8, 1},     {0x1F30, 0x1F37, 8, 1},
    {0x1F40, 0x1F45, 8, 1},      {0x1F51, 0x1F57, 8, 2},     {0x1F60, 0x1F67, 8, 1},
    {0x1F70, 0x1F71, 74, 1},     {0x1F72, 0x1F75, 86, 1},    {0x1F76, 0x1F77, 100, 1},
    {0x1F78, 0x1F79, 128, 1},    {0x1F7A, 0x1F7B, 112, 1},   {0x1F7C, 0x1F7D, 126, 1},
    {0x1FB0, 0x1FB1, 8, 1},      {0x1FBE, 0x1FBE, -7205, 1}, {0x1FD0, 0x1FD1, 8, 1},
    {0x1FE0, 0x1FE1, 8, 1},      {0x1FE5, 0x1FE5, 7, 1},     {0x214E, 0x214E, -28, 1},
    {0x2170, 0x217F, -16, 1},    {0x2184, 0x2184, -1, 1},    {0x24D0, 0x24E9, -26, 1},
    {0x2C30, 0x2C5F, -48, 1},    {0x2C61, 0x2C61, -1, 1},    {0x2C65, 0x2C65, -10795, 1},
    {0x2C66, 0x2C66, -10792, 1}, {0x2C68, 0x2C6C, -1, 2},    {0x2C73, 0x2C73, -1, 1},
    {0x2C76, 0x2C76, -1, 1},     {0x2C81, 0x2CE3, -1, 2},    {0x2CEC, 0x2CEE, -1, 2},
    {0x2CF3, 0x2CF3, -1, 1},     {0x2D00, 0x2D25, -7264, 1}, {0x2D27, 0x2D27, -7264, 1},
    {0x2D2D, 0x2D2D, -7264, 1},  {0xA641, 0xA66D, -1, 2},    {0xA681, 0xA69B, -1, 2},
    {0xA723, 0xA72F, -1, 2},     {0xA733, 0xA76F, -1, 2},    {0xA77A, 0xA77C, -1, 2},
    {0xA77F, 0xA787, -1, 2},     {0xA78C, 0xA78C, -1, 1},    {0xA791, 0xA793, -1, 2},
    {0xA794, 0xA794, 48, 1},     {0xA797, 0xA7A9, -1, 2},    {0xA7B5, 0xA7C3, -1, 2},
    {0xA7C8, 0xA7CA, -1, 2},     {0xA7D1, 0xA7D1, -1, 1},    {0xA7D7, 0xA7D9, -1, 2},
    {0xA7F6, 0xA7F6, -1, 1},     {0xAB53, 0xAB53, -928, 1},  {0xAB70, 0xABBF, -38864, 1},
    {0xFF41, 0xFF5A, -32, 1},
};

// Needs valid UTF-8: the lead byte alone decides the length, and the bytes after it are read
// without a bounds check, so a sequence cut short would read past the end.
std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, since no UTF-8 sequence yields more units than it has bytes.
  out.reserve(utf8.size());
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(utf8[k]); };
  for (std::size_t i = 0; i < utf8.size();) {
    const std::uint8_t lead = byte(i);
    char32_t code;
    std::size_t length;
    if (lead < 0x80) {
      code = lead;
      length = 1;
    } else if (lead < 0xE0) {
      code = lead & 0x1F;
      length = 2;
    } else if (lead < 0xF0) {
      code = lead & 0x0F;
      length = 3;
    } else {
      code = lead & 0x07;
      length = 4;
    }
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
    i += length;
    if (code >= 0x10000) {
      // Splits the code into a surrogate pair, ten bits each: U+1F600 leaves 0xF600, whose upper
      // bits 0x3D give 0xD83D and lower bits 0x200 give 0xDE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

}  // namespace

char16_t ntfs_upcase(char16_t unit) {
  // Finds the first run that starts after `unit`. As the runs are sorted and do not overlap, only
  // the run just before it can hold the unit.
  const auto after = std::upper_bound(std::begin(kUpcaseRuns), std::end(kUpcaseRuns), unit,
                                      [](char16_t u, const UpcaseRun& run) { return u < run.first; });
  // Units below 0x0061 come before every run, and there is no earlier run to step back to.
  if (after == std::begin(kUpcaseRuns)) return unit;
  const UpcaseRun& run = *std::prev(after);
  // The unit may lie in the gap after the run, or between two steps of it: 0x0102 is one past
  // 0x0101, and 1 % 2 is not 0.
  if (unit > run.last || (unit - run.first) % run.stride != 0) return unit;
  return static_cast<char16_t>(unit + run.delta);
}

std::u16string ntfs_name_key(std::string_view utf8) {
  // Only valid UTF-8 reaches the decoder, which therefore needs no checks.
  std::u16string units = is_valid_utf8(utf8) ? to_utf16(utf8) : to_utf16(repair_utf8(std::string(utf8)));
  // One unit becomes exactly one unit, so the key is as long as the converted name, and names that
  // differ only in mapped case get equal keys.
  for (char16_t& unit : units) unit = ntfs_upcase(unit);
  return units;
}

bool ntfs_name_less(std::string_view a, std::string_view b) {
  const std::u16string key_a = ntfs_name_key(a), key_b = ntfs_name_key(b);
  // Compares unit by unit, not by code point: U+1F600 starts with 0xD83D and so comes before
  // U+FF21, though its code point is higher. Upper-casing also puts "a" (0x0041) before "_"
  // (0x005F).
  if (key_a != key_b) return key_a < key_b;
  // The same conversion as in ntfs_name_key but without upper-casing, to tell apart names whose
  // keys are equal.
  auto units = [](std::string_view s) {
    return is_valid_utf8(s) ? to_utf16(s) : to_utf16(repair_utf8(std::string(s)));
  };
  const std::u16string raw_a = units(a), raw_b = units(b);
  // Puts "A" (0x0041) before "a" (0x0061). Without this step, names differing only in case would
  // fall through to the byte comparison, which ranks surrogate pairs differently from UTF-16
  // units.
  if (raw_a != raw_b) return raw_a < raw_b;
  return a < b;  // different invalid bytes that repair alike
}

}  // namespace zolvi
