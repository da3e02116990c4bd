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

// One window's settings; the member names follow the window configuration
// keys. Sizes and positions are logical pixels.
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
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true, focus = true, focusable = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, skip_taskbar = false, content_protected = false,
       visible_on_all_workspaces = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool general_autofill_enabled = true;
  std::optional<std::string> user_agent, additional_browser_args, data_directory, proxy_url;
  std::optional<bool> devtools;
  std::optional<std::string> theme, background_color;
};

struct PackageInfo {
  std::string name;
  Version version;
  std::string description;
  std::string authors;
};

// Which WebView2 runtime the client uses: the one installed on the machine,
// or one shipped with it at a fixed version (which sets the loader's browser
// folder; this client does not).
enum class RuntimeInstallMode { kInstalled, kFixedVersion };

using platform::RgbaImage;

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the web view's profile folder: never change it
  PackageInfo package;
  std::vector<WindowSpec> windows;
  std::optional<std::string> content_security_policy;
  bool global_bridge = false;
  RuntimeInstallMode runtime_install_mode = RuntimeInstallMode::kInstalled;
  RgbaImage window_icon;
  content::AssetTable assets;
};

// The web view's browser arguments when a window names none of its own.
inline constexpr std::string_view kDefaultBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

// Builds the client's record. Fails only on a build fault (a version that is
// not a semantic version). The plug-ins keep their own settings.
Result<ShellConfig> make_shell_config();

// The 32 by 32 window icon: the product's accent mark.
RgbaImage make_window_icon();

}  // namespace zolvi::app
