// Where a centred window goes: its client-area size converted to physical
// pixels on the monitor, the frame of a titled window added (side borders to
// the width, the top part with the title bar to the height; the bottom border
// is left out), the result centred in the monitor's work area (the whole
// monitor when the work area is unknown) in whole pixels, and that position
// converted back to logical pixels. Pure; any thread.
#pragma once

#include <optional>

#include "platform/monitor.h"
#include "platform/web_view_host.h"

namespace zolvi::app {

struct SizeLimits {
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
};

enum class Decorations { kOn, kOff };

// `width` and `height` are the client area in logical pixels; `frame` is in
// the monitor's physical pixels. The answer is the window's outer top-left
// corner in logical pixels.
platform::LogicalPoint centred_position(const platform::MonitorInfo& monitor, double width, double height,
                                        const SizeLimits& limits, Decorations decorations,
                                        const platform::FrameExtents& frame);

}  // namespace zolvi::app
