#include "app/shell_config.h"

#include "base/client_version.h"
#include "base/product_mark.h"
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
  constexpr std::uint32_t kSize = 32;
  return RgbaImage{kSize, kSize, draw_product_mark(kSize)};
}

Result<ShellConfig> make_shell_config() {
  ShellConfig config;
  config.identifier = "al.zolvi.app";
  auto version = Version::parse(settings::kClientVersion);
  if (!version) {
    return make_error("the version " + std::string(settings::kClientVersion) +
                      " is not a semantic version: " + version.error());
  }
  config.package = PackageInfo{"Zolvi", std::move(*version)};
  config.windows.push_back(main_window());
  config.global_bridge = true;
  config.window_icon = make_window_icon();
  config.assets = content::make_compiled_asset_table();
  return config;
}

}  // namespace zolvi::app
