#include "app/shell_config.h"

#include <gtest/gtest.h>

namespace zolvi::app {
namespace {

TEST(ShellConfig, IdentityAndPackage) {
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->identifier, "al.zolvi.app");
  EXPECT_EQ(config->package.name, "Zolvi");
  EXPECT_EQ(config->package.version.to_string(), "0.2.0");
  EXPECT_TRUE(config->global_bridge);
}

TEST(ShellConfig, OneMainWindow) {
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok());
  ASSERT_EQ(config->windows.size(), 1u);
  const WindowSpec& w = config->windows[0];
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Zolvi - Professional ECU Tuning Platform");
  EXPECT_EQ(w.width, 1400);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 1100);
  EXPECT_EQ(w.min_height, 700);
  // Limits and positions that the configuration leaves unset must stay empty, not zero.
  EXPECT_EQ(w.max_width, std::nullopt);
  EXPECT_EQ(w.max_height, std::nullopt);
  EXPECT_EQ(w.x, std::nullopt);
  EXPECT_EQ(w.y, std::nullopt);
  EXPECT_TRUE(w.center);

  // The key only labels a failure, since the three values are plain booleans that would otherwise
  // look alike.
  struct Flag {
    const char* key;
    bool value;
    bool expected;
  } flags[] = {
      {"decorations", w.decorations, true},
      {"dragDropEnabled", w.drag_drop_enabled, true},
      {"zoomHotkeysEnabled", w.zoom_hotkeys_enabled, false},
  };
  for (const Flag& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.key;

  EXPECT_EQ(w.additional_browser_args, std::nullopt);
  EXPECT_EQ(w.data_directory, std::nullopt);
}

TEST(ShellConfig, WindowIconIs32By32Rgba) {
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->window_icon.width, 32u);
  EXPECT_EQ(config->window_icon.height, 32u);
  // 32 * 32 pixels of 4 bytes each.
  EXPECT_EQ(config->window_icon.pixels.size(), 4096u);
  // Transparent corners, an opaque centre.
  EXPECT_EQ(config->window_icon.pixels[3], 0);
  // The alpha byte of pixel (16, 16) is at (16 * 32 + 16) * 4 + 3 = 2115. That pixel lies about
  // 0.7 from the centre, well inside the radius of 16, so its coverage is 1 and its alpha 255.
  EXPECT_EQ(config->window_icon.pixels[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(ShellConfig, DefaultBrowserArguments) {
  EXPECT_EQ(kDefaultBrowserArguments, "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
}

}  // namespace
}  // namespace zolvi::app
