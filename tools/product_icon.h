// The product's icon for the Windows executable, made at build time from the
// product's mark (base/product_mark.h), the one the window icon shows, at
// each size of the icon group. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zolvi::tools {

// The sizes of the executable's icon group, in the order it lists them.
inline constexpr std::uint32_t kIconSizes[] = {32, 16, 24, 48, 64, 256};

// An RGBA image of `size` by `size` pixels as a PNG file (8 bits per channel,
// colour type 6, no filter, zlib at its best compression). The same pixels
// always give the same bytes.
std::string encode_png(std::uint32_t size, std::span<const std::uint8_t> rgba);

// An .ico file holding the mark once per size of `sizes`, in that order, each
// image stored as PNG with 32 bits per pixel.
std::string make_icon_file(std::span<const std::uint32_t> sizes);

}  // namespace zolvi::tools
