#include "tools/product_icon.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/product_mark.h"

namespace zolvi::tools {
namespace {

std::uint32_t u16_le(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}
std::uint32_t u32_le(const std::string& bytes, std::size_t at) {
  return u16_le(bytes, at) | u16_le(bytes, at + 2) << 16;
}
std::uint32_t u32_be(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The RGBA pixels of a PNG that encode_png wrote (one IDAT, filter 0).
std::vector<std::uint8_t> decode(const std::string& png, std::uint32_t size) {
  const std::uint32_t idat_length = u32_be(png, 33);
  EXPECT_EQ(png.substr(37, 4), "IDAT");
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(size) * (size * 4 + 1));
  uLongf raw_size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(png.data() + 41), idat_length),
            Z_OK);
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < size; ++y) {
    EXPECT_EQ(raw[y * (size * 4 + 1)], 0);
    const auto row = raw.begin() + y * (size * 4 + 1) + 1;
    rgba.insert(rgba.end(), row, row + size * 4);
  }
  return rgba;
}

TEST(ProductIcon, HoldsSixPngImagesInTheGroupsOrder) {
  const std::string ico = make_icon_file(kIconSizes);
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(u16_le(ico, 0), 0u);
  EXPECT_EQ(u16_le(ico, 2), 1u);
  ASSERT_EQ(u16_le(ico, 4), 6u);
  const std::uint32_t expected[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t size = expected[i];
    EXPECT_EQ(static_cast<std::uint8_t>(ico[entry]), size == 256 ? 0 : size) << size;
    EXPECT_EQ(u16_le(ico, entry + 4), 1u) << size;
    EXPECT_EQ(u16_le(ico, entry + 6), 32u) << size;
    const std::string png = ico.substr(u32_le(ico, entry + 12), u32_le(ico, entry + 8));
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << size;
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(u32_be(png, 16), size);
    EXPECT_EQ(u32_be(png, 20), size);
    EXPECT_EQ(png.substr(24, 2), std::string("\x08\x06", 2)) << "8-bit RGBA";
    EXPECT_EQ(decode(png, size), draw_product_mark(size)) << size;
  }
}

TEST(ProductIcon, IsTheSameEveryTime) { EXPECT_EQ(make_icon_file(kIconSizes), make_icon_file(kIconSizes)); }

}  // namespace
}  // namespace zolvi::tools
