// A small straight (not premultiplied) RGBA image, row by row from the top:
// what the shell hands the platform layer as its windows' icon. Plain value.
#pragma once

#include <cstdint>
#include <vector>

namespace zolvi::platform {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

}  // namespace zolvi::platform
