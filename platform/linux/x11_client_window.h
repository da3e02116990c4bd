// The client's own window on an X11 display, found from another window of
// the client (the progress window), which is to stand over it: the runtime's
// main window, a window of the browser process that the client started.
//
// Any thread: each call makes a connection of its own to the display named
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

// The topmost shown window whose _NET_WM_PID names a child process of this
// one and that is a normal window transient for no other, as a window
// manager stacks them (reparented windows are found inside their frames).
// None without libxcb, without an X display, or without such a window.
std::optional<X11ClientWindow> find_x11_client_window();

// Makes the X window `window` transient for `owner` (WM_TRANSIENT_FOR), so
// that a window manager keeps it above its owner. Returns once the X server
// has it: a window mapped afterwards by another connection is mapped with
// the hint. False when the display cannot be reached.
bool set_x11_transient_for(std::uint32_t window, std::uint32_t owner);

}  // namespace zolvi::platform
