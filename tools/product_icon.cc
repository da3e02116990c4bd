#include "tools/product_icon.h"

#include <zlib.h>

#include <vector>

#include "base/product_mark.h"

namespace zolvi::tools {

namespace {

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
  for (std::uint32_t size : sizes) images.push_back(encode_png(size, draw_product_mark(size)));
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
