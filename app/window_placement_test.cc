/*
 * Checks window centring against positions worked out by hand. A table runs the main window's
 * minimum size through different monitors, scales and frames, and a second test covers the
 * maximum, which the main window does not have. Both call the placement function with made-up
 * monitor values, so no real screen is needed.
 */
#include "app/window_placement.h"

#include <gtest/gtest.h>

namespace zolvi::app {
namespace {

using platform::FrameExtents;
using platform::MonitorInfo;
using platform::PixelRect;

// The main window: 1400 by 900, at least 1100 by 700.
const SizeLimits kMainLimits{1100, 700, std::nullopt, std::nullopt};

// Expected positions hold the work area's own offset plus half the space left over, with odd
// remainders cut. For the dock case, (1856 - 1416) / 2 = 220 is added to 64, and (1052 - 931) / 2
// = 60 is added to 28. A window larger than its monitor gets a negative half: (720 - 956) / 2 =
// -118.
TEST(CentredPosition, CentresTheOuterWindowInTheWorkArea) {
  struct Case {
    const char* name;
    MonitorInfo monitor;
    double width, height;
    Decorations decorations;
    FrameExtents frame;
    double x, y;
  } cases[] = {
      // 1416 by 931 outside; (1920 - 1416) / 2 = 252, (1040 - 931) / 2 = 54.
      {"100 % with a task bar at the bottom",
       {{0, 0, 1920, 1080}, PixelRect{0, 0, 1920, 1040}, 1.0},
       1400,
       900,
       Decorations::kOn,
       {8, 31, 8, 8},
       252,
       54},
      // 2100 by 1350 inside, 2122 by 1395 outside; 379 and 82 physical.
      {"150 %",
       {{0, 0, 2880, 1620}, PixelRect{0, 0, 2880, 1560}, 1.5},
       1400,
       900,
       Decorations::kOn,
       {11, 45, 11, 11},
       379 / 1.5,
       82 / 1.5},
      {"work area unknown: the whole monitor",
       {{0, 0, 1920, 1080}, std::nullopt, 1.0},
       1400,
       900,
       Decorations::kOn,
       {8, 31, 8, 8},
       252,
       74},
      {"dock on the left and a bar on top",
       {{0, 0, 1920, 1080}, PixelRect{64, 28, 1856, 1052}, 1.0},
       1400,
       900,
       Decorations::kOn,
       {8, 31, 8, 8},
       64 + 220,
       28 + 60},
      {"monitor not at the origin",
       {{1920, 0, 2560, 1440}, PixelRect{1920, 0, 2560, 1400}, 1.0},
       1400,
       900,
       Decorations::kOn,
       {8, 31, 8, 8},
       1920 + 572,
       234},
      {"no decorations: no frame",
       {{0, 0, 1920, 1080}, PixelRect{0, 0, 1920, 1040}, 1.0},
       1400,
       900,
       Decorations::kOff,
       {8, 31, 8, 8},
       260,
       70},
      {"below the minimum: clamped first",
       {{0, 0, 1920, 1080}, PixelRect{0, 0, 1920, 1040}, 1.0},
       800,
       600,
       Decorations::kOn,
       {8, 31, 8, 8},
       (1920 - 1116) / 2,
       (1040 - 731) / 2},
      {"larger than the monitor: off its edge",
       {{0, 0, 1280, 720}, PixelRect{0, 0, 1280, 720}, 1.0},
       1400,
       900,
       Decorations::kOn,
       {0, 56, 0, 0},
       -60,
       -118},
  };
  for (const Case& c : cases) {
    platform::LogicalPoint at =
        centred_position(c.monitor, c.width, c.height, kMainLimits, c.decorations, c.frame);
    // The case name is printed on failure, because the cases share these two lines.
    EXPECT_DOUBLE_EQ(at.x, c.x) << c.name;
    EXPECT_DOUBLE_EQ(at.y, c.y) << c.name;
  }
}

// The size drops to 1000 by 500 before centring: (1920 - 1000) / 2 = 460 and (1080 - 500) / 2 =
// 290.
TEST(CentredPosition, AnUpperLimitClampsToo) {
  SizeLimits limits{std::nullopt, std::nullopt, 1000, 500};
  MonitorInfo monitor{{0, 0, 1920, 1080}, std::nullopt, 1.0};
  platform::LogicalPoint at = centred_position(monitor, 1400, 900, limits, Decorations::kOff, {});
  EXPECT_DOUBLE_EQ(at.x, 460);
  EXPECT_DOUBLE_EQ(at.y, 290);
}

}  // namespace
}  // namespace zolvi::app
