// The client's own window on an X11 display, found from another window of
// the client (the progress window), which is to stand over it: the runtime's
// main window, a window of the browser process that the client started.
//
// Any thread: the call makes a connection of its own to the display named
// by DISPLAY, and takes a few round trips to the X server.
#pragma once

#include <cstdint>
#include <optional>

namespace zolvi::platform {

struct X11ClientWindow {
  std::uint32_t id = 0;  // the X window
  // Its area, in the root window's pixels.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Finds the client's window: the topmost shown window whose _NET_WM_PID
// names a child process of this one and that is a normal window transient
// for no other, as a window manager stacks them (reparented windows are
// found inside their frames). Makes the X window `window` transient for it
// (WM_TRANSIENT_FOR), so that a window manager keeps it above that window,
// and returns once the X server has the hint: a window mapped afterwards by
// another connection is mapped with it. Gives the client's window; none
// without libxcb, without an X display, or without such a window.
std::optional<X11ClientWindow> stand_over_x11_client_window(std::uint32_t window);

}  // namespace zolvi::platform
