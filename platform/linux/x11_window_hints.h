// What the desktop needs to know about the runtime's windows on an X11
// display and Chromium's app windows take from nowhere: the client's icon
// (_NET_WM_ICON) and its smallest client area (the minimum size of
// WM_NORMAL_HINTS). The client watches the display for the top-level windows
// of its browser process and puts both on each of them; when the runtime
// writes its own over them (a page's favicon, a new size limit), they are put
// back.
//
// A window counts when its _NET_WM_PID is the browser's, its type is normal
// and it is transient for no other window (so the page's dialogs, menus and
// the runtime's hidden leader window keep theirs).
//
// libxcb is loaded at run time; without an X display (none named, or a
// Wayland session where the runtime draws its own surfaces) open() gives
// none and nothing happens. Lives on the main thread's Asio loop.
#pragma once

#include <sys/types.h>

#include <asio/io_context.hpp>
#include <memory>
#include <optional>

#include "platform/rgba_image.h"

namespace zolvi::platform {

// The frame the runtime draws around the client area, in logical pixels, and
// the scale factor the runtime draws with.
struct MeasuredFrame {
  double width = 0;   // left plus right border
  double height = 0;  // title bar plus bottom border
  double scale = 1.0;
};

class X11WindowHints {
 public:
  struct Options {
    RgbaImage icon;                               // empty: the runtime's own
    std::optional<double> min_width, min_height;  // smallest client area, logical pixels
  };

  // Connects to the display named by DISPLAY and starts watching for new
  // windows; none when there is no X display or no libxcb. Call before the
  // browser starts, so that none of its windows is missed.
  static std::unique_ptr<X11WindowHints> open(asio::io_context& loop, Options options);
  ~X11WindowHints();
  X11WindowHints(const X11WindowHints&) = delete;
  X11WindowHints& operator=(const X11WindowHints&) = delete;

  // The browser process whose windows get the hints.
  void watch(pid_t browser);

  // The window's X size is the client area plus the runtime's frame; the
  // minimum size is set once the frame is known, and again when it changes.
  void frame_measured(const MeasuredFrame& frame);

 private:
  class Connection;
  explicit X11WindowHints(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace zolvi::platform
