// An image held for a page in its web view's resource table: width times
// height straight RGBA pixels, row by row from the top. Immutable.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/resource_table.h"

namespace zolvi::bridge {

class Image : public Resource {
 public:
  Image(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba)
      : width_(width), height_(height), rgba_(std::move(rgba)) {}
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace zolvi::bridge
