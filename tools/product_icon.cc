#include "tools/product_icon.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zolvi::tools {

namespace {

constexpr std::array<std::uint8_t, 3> kAccent = {0xa5, 0x2a, 0x2a};
constexpr int kSamples = 4;  // per pixel and axis

// The mark in a unit square (0 to 1 on both axes, y downwards), the same
// proportions as the 32-pixel window icon: bars from 9/32 to 23/32 across,
// at 8/32 to 11/32 and 21/32 to 24/32 down, joined by a diagonal.
bool in_badge(double u, double v) { return (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) <= 0.25; }

bool in_z(double u, double v) {
  constexpr double kUnit = 1.0 / 32;
  if (u < 9 * kUnit || u > 23 * kUnit) return false;
  const bool bar = (v >= 8 * kUnit && v <= 11 * kUnit) || (v >= 21 * kUnit && v <= 24 * kUnit);
  const bool diagonal = v > 11 * kUnit && v < 21 * kUnit && std::abs(u + v - 1.0) <= 1.5 * kUnit;
  return bar || diagonal;
}

void put_u32_be(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void put_u16_le(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

void put_u32_le(std::string& out, std::uint32_t value) {
  put_u16_le(out, value & 0xffff);
  put_u16_le(out, value >> 16);
}

void put_chunk(std::string& png, const char* type, const std::string& data) {
  put_u32_be(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  put_u32_be(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                   static_cast<uInt>(typed.size()))));
}

}  // namespace

std::vector<std::uint8_t> draw_mark(std::uint32_t size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      int covered = 0;
      int white = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double u = (x + (sx + 0.5) / kSamples) / size;
          const double v = (y + (sy + 0.5) / kSamples) / size;
          if (!in_badge(u, v)) continue;
          ++covered;
          if (in_z(u, v)) ++white;
        }
      }
      if (covered == 0) continue;
      std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c) {
        pixel[c] =
            static_cast<std::uint8_t>((white * 255 + (covered - white) * kAccent[c] + covered / 2) / covered);
      }
      pixel[3] = static_cast<std::uint8_t>((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  }
  return rgba;
}

std::string encode_png(std::uint32_t size, std::span<const std::uint8_t> rgba) {
  // Each row opens with its filter type, 0: the bytes as they are.
  std::string raw;
  raw.reserve(static_cast<std::size_t>(size) * (size * 4 + 1));
  for (std::uint32_t y = 0; y < size; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<std::size_t>(y) * size * 4, size * 4);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
  packed.resize(packed_size);

  std::string header;
  put_u32_be(header, size);
  put_u32_be(header, size);
  header += '\x08';                // bits per channel
  header += '\x06';                // RGBA
  header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

std::string make_icon_file(std::span<const std::uint32_t> sizes) {
  std::vector<std::string> images;
  for (std::uint32_t size : sizes) images.push_back(encode_png(size, draw_mark(size)));
  // ICONDIR, one ICONDIRENTRY per image, then the images.
  std::string ico;
  put_u16_le(ico, 0);
  put_u16_le(ico, 1);  // an icon, not a cursor
  put_u16_le(ico, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::uint32_t size = sizes[i];
    ico += static_cast<char>(size >= 256 ? 0 : size);  // 0 stands for 256
    ico += static_cast<char>(size >= 256 ? 0 : size);
    ico += '\0';  // no palette
    ico += '\0';
    put_u16_le(ico, 1);   // planes
    put_u16_le(ico, 32);  // bits per pixel
    put_u32_le(ico, static_cast<std::uint32_t>(images[i].size()));
    put_u32_le(ico, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const std::string& image : images) ico += image;
  return ico;
}

}  // namespace zolvi::tools
