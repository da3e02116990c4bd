// The compiled-in configuration record of the client. Built once at start
// (make_shell_config, on the start-up worker thread) and read-only after
// that; the application object owns it and every part of the client reads its
// values from there. Nothing here is read from a file or the environment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/version.h"
#include "content/asset_table.h"
#include "platform/rgba_image.h"

namespace zolvi::app {

// One window's settings: what the window set-up reads. The member names
// follow the window configuration keys; a window is resizable, decorated,
// shown and focused, with a kept profile and no overrides of the runtime's
// own. Sizes and positions are logical pixels.
struct WindowSpec {
  bool create = true;
  std::string label;
  std::string url;  // a local page name, joined to the local origin
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool decorations = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  std::optional<std::string> additional_browser_args, data_directory;
};

struct PackageInfo {
  std::string name;
  Version version;  // the client's one version, settings::kClientVersion
};

using platform::RgbaImage;

struct ShellConfig {
  std::string identifier;  // names the web view's profile folder: never change it
  PackageInfo package;
  std::vector<WindowSpec> windows;
  bool global_bridge = false;
  RgbaImage window_icon;
  content::AssetTable assets;
};

// The web view's browser arguments when a window names none of its own.
inline constexpr std::string_view kDefaultBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

// Builds the client's record. Fails only on a build fault (a version that is
// not a semantic version). The plug-ins keep their own settings.
Result<ShellConfig> make_shell_config();

// The 32 by 32 window icon: the product's mark (base/product_mark.h).
RgbaImage make_window_icon();

}  // namespace zolvi::app
