// Build-time program that writes the Windows executable's icon file: the
// product mark at every size of the icon group, as PNG images.
//
//   zolvi_icon_maker <output .ico>
//
// Fails (exit status 1, reason on standard error) when the file cannot be
// written.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "tools/product_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zolvi_icon_maker <output .ico>\n";
    return 1;
  }
  const std::string icon = zolvi::tools::make_icon_file(zolvi::tools::kIconSizes);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(icon.data(), static_cast<std::streamsize>(icon.size()));
  out.close();
  if (!out) {
    std::cerr << "zolvi_icon_maker: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
