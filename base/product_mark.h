// The product's mark: the wordmark's accent red on a round badge with a
// white "Z". The window icon and the executable's icon are drawn from it.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace zolvi {

// The mark `size` pixels square as straight (not premultiplied) RGBA rows,
// top row first, transparent around the badge. The badge's edge is smoothed
// by 4 by 4 samples per pixel; the "Z" is decided at each pixel's centre, so
// that its strokes stay sharp at the small sizes.
std::vector<std::uint8_t> draw_product_mark(std::uint32_t size);

}  // namespace zolvi
