/*
 * Turns a client size in logical pixels into a logical window corner through physical pixels: it
 * clamps, scales, adds the frame, centres in whole pixels and divides by the same scale.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <cmath>

namespace zolvi::app {

namespace {

double clamp_to(double value, std::optional<double> low, std::optional<double> high) {
  // The maximum goes first so that the minimum wins when the two contradict: 500 with low 800 and
  // high 600 gives 800.
  if (high) value = std::min(value, *high);
  if (low) value = std::max(value, *low);
  return value;
}

}  // namespace

platform::LogicalPoint centred_position(const platform::MonitorInfo& monitor, double width, double height,
                                        const SizeLimits& limits, Decorations decorations,
                                        const platform::FrameExtents& frame) {
  // A scale of zero or below counts as 1, since the results are divided by it.
  double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  std::int64_t outer_width = std::llround(clamp_to(width, limits.min_width, limits.max_width) * scale);
  std::int64_t outer_height = std::llround(clamp_to(height, limits.min_height, limits.max_height) * scale);
  if (decorations == Decorations::kOn) {
    outer_width += frame.left + frame.right;
    outer_height += frame.top;
  }
  const platform::PixelRect& area = monitor.work_area ? *monitor.work_area : monitor.bounds;
  // Integer halves, as the desktop's own window placement computes them.
  std::int64_t left = area.left + (area.width - outer_width) / 2;
  std::int64_t top = area.top + (area.height - outer_height) / 2;
  return {static_cast<double>(left) / scale, static_cast<double>(top) / scale};
}

}  // namespace zolvi::app
