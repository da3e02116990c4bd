#include "app/shell_config.h"

#include <algorithm>
#include <cmath>

#include "base/client_version.h"
#include "content/asset_table.h"

namespace zolvi::app {

namespace {

WindowSpec main_window() {
  WindowSpec window;
  window.create = true;
  window.label = "main";
  window.url = "index.html";
  window.title = "Zolvi - Professional ECU Tuning Platform";
  window.width = 1400;
  window.height = 900;
  window.min_width = 1100;
  window.min_height = 700;
  window.center = true;
  // Every other member keeps its default: decorated, file drops handled by
  // the shell, no zoom keys, a kept profile, no overrides.
  return window;
}

}  // namespace

RgbaImage make_window_icon() {
  // The wordmark's accent red on a round badge with a white "Z"; drawn here
  // because the icon carries no more detail at 32 pixels than this.
  constexpr std::uint32_t kSize = 32;
  constexpr std::uint8_t kAccent[3] = {0xa5, 0x2a, 0x2a};
  RgbaImage icon{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      double dx = x + 0.5 - kSize / 2.0;
      double dy = y + 0.5 - kSize / 2.0;
      double coverage = std::clamp(kSize / 2.0 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
      if (coverage == 0) continue;
      bool bar = (y >= 8 && y < 11) || (y >= 21 && y < 24);
      bool diagonal = y >= 11 && y < 21 && std::abs(static_cast<int>(x + y) - 31) <= 1;
      bool in_z = x >= 9 && x < 23 && (bar || diagonal);
      std::uint8_t* pixel = &icon.pixels[(y * kSize + x) * 4];
      for (int c = 0; c < 3; ++c) pixel[c] = in_z ? 0xff : kAccent[c];
      pixel[3] = static_cast<std::uint8_t>(std::lround(coverage * 255));
    }
  }
  return icon;
}

Result<ShellConfig> make_shell_config() {
  ShellConfig config;
  config.version = settings::kClientVersion;
  config.identifier = "al.zolvi.app";
  auto version = Version::parse(config.version);
  if (!version)
    return make_error("the version " + config.version + " is not a semantic version: " + version.error());
  config.package = PackageInfo{"Zolvi", std::move(*version)};
  config.windows.push_back(main_window());
  config.global_bridge = true;
  config.window_icon = make_window_icon();
  config.assets = content::make_compiled_asset_table();
  return config;
}

}  // namespace zolvi::app
