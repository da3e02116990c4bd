/*
 * Draws the mark at six sizes and checks single pixels picked by position in the unit square: a
 * corner, the red below the "Z" and its upper bar.
 */
#include "base/product_mark.h"

#include <gtest/gtest.h>

namespace zolvi {
namespace {

TEST(ProductMark, IsARedBadgeWithAWhiteZOnNothing) {
  for (std::uint32_t size : {16u, 24u, 32u, 48u, 64u, 256u}) {
    const std::vector<std::uint8_t> rgba = draw_product_mark(size);
    auto pixel = [&](double u, double v) {
      // Truncation picks the pixel holding the point: at size 16, v = 9.5/32 gives row 4, whose
      // centre 9/32 lies in the upper bar.
      const std::size_t at =
          (static_cast<std::size_t>(v * size) * size + static_cast<std::size_t>(u * size)) * 4;
      return std::vector<std::uint8_t>(rgba.begin() + at, rgba.begin() + at + 4);
    };
    EXPECT_EQ(pixel(0, 0)[3], 0) << size << ": a corner is transparent";
    EXPECT_EQ(pixel(0.5, 0.9), (std::vector<std::uint8_t>{0xa5, 0x2a, 0x2a, 0xff})) << size << ": the badge";
    EXPECT_EQ(pixel(0.5, 9.5 / 32), (std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff})) << size << ": the Z";
  }
}

}  // namespace
}  // namespace zolvi
