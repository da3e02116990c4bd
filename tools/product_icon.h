// The product's icon for the Windows executable, drawn at build time: the
// wordmark's accent red on a round badge with a white "Z", the mark the
// window icon shows (app/shell_config.cc), at any size. Pure functions; any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zolvi::tools {

// The sizes of the executable's icon group, in the order it lists them.
inline constexpr std::uint32_t kIconSizes[] = {32, 16, 24, 48, 64, 256};

// The mark `size` pixels square as straight (not premultiplied) RGBA rows,
// top row first; its edge is smoothed by 4 by 4 samples per pixel.
std::vector<std::uint8_t> draw_mark(std::uint32_t size);

// An RGBA image of `size` by `size` pixels as a PNG file (8 bits per channel,
// colour type 6, no filter, zlib at its best compression). The same pixels
// always give the same bytes.
std::string encode_png(std::uint32_t size, std::span<const std::uint8_t> rgba);

// An .ico file holding the mark once per size of `sizes`, in that order, each
// image stored as PNG with 32 bits per pixel.
std::string make_icon_file(std::span<const std::uint32_t> sizes);

}  // namespace zolvi::tools
