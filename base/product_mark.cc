#include "base/product_mark.h"

#include <array>
#include <cmath>

namespace zolvi {

namespace {

constexpr std::array<std::uint8_t, 3> kAccent = {0xa5, 0x2a, 0x2a};
constexpr int kSamples = 4;  // per pixel and axis

// The mark in a unit square (0 to 1 on both axes, y downwards), drawn on a
// grid of 32: bars from 9/32 to 23/32 across, at 8/32 to 11/32 and 21/32 to
// 24/32 down, joined by a diagonal.
bool in_badge(double u, double v) { return (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) <= 0.25; }

bool in_z(double u, double v) {
  constexpr double kUnit = 1.0 / 32;
  if (u < 9 * kUnit || u > 23 * kUnit) return false;
  const bool bar = (v >= 8 * kUnit && v <= 11 * kUnit) || (v >= 21 * kUnit && v <= 24 * kUnit);
  const bool diagonal = v > 11 * kUnit && v < 21 * kUnit && std::abs(u + v - 1.0) <= 1.5 * kUnit;
  return bar || diagonal;
}

}  // namespace

std::vector<std::uint8_t> draw_product_mark(std::uint32_t size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          if (in_badge((x + (sx + 0.5) / kSamples) / size, (y + (sy + 0.5) / kSamples) / size)) ++covered;
        }
      }
      if (covered == 0) continue;
      std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      const bool white = in_z((x + 0.5) / size, (y + 0.5) / size);
      for (int c = 0; c < 3; ++c) pixel[c] = white ? 0xff : kAccent[c];
      pixel[3] = static_cast<std::uint8_t>((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  }
  return rgba;
}

}  // namespace zolvi
