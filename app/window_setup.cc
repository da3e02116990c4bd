#include "app/window_setup.h"

#include "app/window_placement.h"
#include "platform/app_data.h"
#include "platform/monitor.h"

namespace zolvi::app {

namespace {

using PlaceFn = decltype(platform::WindowOptions::place);

// A window with a position of its own goes there; a centred one is centred
// on the primary monitor, measured once, with the frame the runtime draws.
PlaceFn placement(const WindowSpec& window) {
  if (window.x && window.y) {
    platform::LogicalPoint at{*window.x, *window.y};
    return [at](const platform::FrameExtents&, double) { return std::optional(at); };
  }
  if (!window.center) return {};
  std::optional<platform::MonitorInfo> monitor = platform::primary_monitor();
  SizeLimits limits{window.min_width, window.min_height, window.max_width, window.max_height};
  Decorations decorations = window.decorations ? Decorations::kOn : Decorations::kOff;
  double width = window.width;
  double height = window.height;
  return [monitor, limits, decorations, width, height](
             const platform::FrameExtents& frame, double scale) -> std::optional<platform::LogicalPoint> {
    if (!monitor) return std::nullopt;
    platform::MonitorInfo on = *monitor;
    // A scale the runtime was told to use wins over the desktop's.
    if (scale != 1.0) on.scale_factor = scale;
    return centred_position(on, width, height, limits, decorations, frame);
  };
}

}  // namespace

Result<platform::WebViewOptions> web_view_options(const ShellConfig& config, const WindowSpec& window,
                                                  std::string start_url) {
  platform::WebViewOptions options;
  auto profile = window.data_directory ? Result<std::string>(*window.data_directory)
                                       : platform::web_view_user_data_folder(config.identifier);
  if (!profile) return profile.take_error();
  options.user_data_folder = std::move(*profile);
  options.browser_arguments = window.additional_browser_args ? *window.additional_browser_args
                                                             : std::string(kDefaultBrowserArguments);
  options.start_url = std::move(start_url);
  options.window.title = window.title;
  options.window.width = window.width;
  options.window.height = window.height;
  options.window.min_width = window.min_width;
  options.window.min_height = window.min_height;
  // The desktop entry is named after the identifier.
  options.window.app_id = config.identifier;
  options.window.icon = config.window_icon;
  options.window.zoom_keys = window.zoom_hotkeys_enabled ? platform::ZoomKeys::kOn : platform::ZoomKeys::kOff;
  options.window.file_drops =
      window.drag_drop_enabled ? platform::FileDrops::kToHost : platform::FileDrops::kToPage;
  options.window.place = placement(window);
  return options;
}

}  // namespace zolvi::app
