// Build-time program that draws the product mark: the Windows executable's
// icon file (every size of the icon group, as PNG images), or one PNG image
// of a given size, as the Linux package's hicolor icons need.
//
//   zolvi_icon_maker <output .ico>
//   zolvi_icon_maker --png <size> <output .png>
//
// Fails (exit status 1, reason on standard error) on other arguments or when
// the file cannot be written.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "base/product_mark.h"
#include "tools/product_icon.h"

namespace {

constexpr unsigned long kMaxPngSize = 1024;

int usage() {
  std::cerr << "usage: zolvi_icon_maker <output .ico>\n"
               "       zolvi_icon_maker --png <size 1 to 1024> <output .png>\n";
  return 1;
}

int write_file(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "zolvi_icon_maker: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return write_file(argv[1], zolvi::tools::make_icon_file(zolvi::tools::kIconSizes));
  if (argc != 4 || std::string(argv[1]) != "--png") return usage();
  char* end = nullptr;
  const unsigned long size = std::strtoul(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0' || size == 0 || size > kMaxPngSize) return usage();
  const auto side = static_cast<std::uint32_t>(size);
  return write_file(argv[3], zolvi::tools::encode_png(side, zolvi::draw_product_mark(side)));
}
