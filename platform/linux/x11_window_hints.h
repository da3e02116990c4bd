// What the desktop needs to know about the runtime's windows on an X11
// display and Chromium's app windows take from nowhere: the client's icon
// (_NET_WM_ICON) and its smallest client area (the minimum size of
// WM_NORMAL_HINTS). A watcher thread of its own watches the display for the
// top-level windows of the browser process and puts both on each of them;
// when the runtime writes its own over them (a page's favicon, a new size
// limit), they are put back.
//
// A window counts when its _NET_WM_PID is the browser's, its type is normal
// and it is transient for no other window (so the page's dialogs, menus and
// the runtime's hidden leader window keep theirs). Windows the browser made
// before the watcher was looking count as well: it reads the window tree
// once it has subscribed to the display's new windows.
//
// libxcb is loaded at run time, on the watcher thread, which also connects
// to the display: none of that waits on the start. Without an X display
// (none named, or a Wayland session where the runtime draws its own
// surfaces) nothing happens.
#pragma once

#include <sys/types.h>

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

  // Starts watching the display named by DISPLAY for the windows of the
  // process `browser`; none when no display is named. Returns at once: the
  // connection is made on the watcher thread (no libxcb or no display there
  // ends it quietly). Ending the object stops and joins the thread.
  static std::unique_ptr<X11WindowHints> open(Options options, pid_t browser);
  ~X11WindowHints();
  X11WindowHints(const X11WindowHints&) = delete;
  X11WindowHints& operator=(const X11WindowHints&) = delete;

  // The window's X size is the client area plus the runtime's frame; the
  // minimum size is set once the frame is known, and again when it changes.
  // Any thread; the watcher applies it.
  void frame_measured(const MeasuredFrame& frame);

 private:
  class Watcher;
  explicit X11WindowHints(std::unique_ptr<Watcher> watcher);
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace zolvi::platform
