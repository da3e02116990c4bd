// The primary monitor on Linux, read from the X server. libX11 (and XRandR
// for the primary monitor) are loaded only here, at start, and only when a
// display is named: a client without a desktop does without.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/library_symbol.h"
#include "platform/monitor.h"

namespace zolvi::platform {

namespace {

struct X11 {
  Display* (*open_display)(const char*);
  int (*close_display)(Display*);
  Atom (*intern_atom)(Display*, const char*, Bool);
  int (*get_window_property)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**);
  int (*free)(void*);
  char* (*get_default)(Display*, const char*, const char*);
  // Optional: XRandR's monitor list.
  XRRMonitorInfo* (*get_monitors)(Display*, Window, Bool, int*);
  void (*free_monitors)(XRRMonitorInfo*);
};

// The first desktop's work area from the window manager (_NET_WORKAREA).
std::optional<PixelRect> work_area(const X11& x, Display* display, Window root) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Atom atom = x.intern_atom(display, "_NET_WORKAREA", True);
  if (atom == None) return std::nullopt;
  if (x.get_window_property(display, root, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                            &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::optional<PixelRect> area;
  if (type == XA_CARDINAL && format == 32 && count >= 4) {
    const long* values = reinterpret_cast<const long*>(data);  // format 32 arrives as longs
    if (values[2] > 0 && values[3] > 0) area = PixelRect{values[0], values[1], values[2], values[3]};
  }
  x.free(data);
  return area;
}

}  // namespace

std::optional<MonitorInfo> primary_monitor() {
  const char* display_name = std::getenv("DISPLAY");
  if (!display_name || !*display_name) return std::nullopt;
  X11 x{};
  void* xlib = open_library("libX11.so.6");
  if (!load_symbol(xlib, "XOpenDisplay", x.open_display) ||
      !load_symbol(xlib, "XCloseDisplay", x.close_display) ||
      !load_symbol(xlib, "XInternAtom", x.intern_atom) ||
      !load_symbol(xlib, "XGetWindowProperty", x.get_window_property) ||
      !load_symbol(xlib, "XFree", x.free) || !load_symbol(xlib, "XGetDefault", x.get_default)) {
    return std::nullopt;
  }
  void* randr = open_library("libXrandr.so.2");
  if (!load_symbol(randr, "XRRGetMonitors", x.get_monitors) ||
      !load_symbol(randr, "XRRFreeMonitors", x.free_monitors)) {
    x.get_monitors = nullptr;
  }

  Display* display = x.open_display(nullptr);
  if (!display) return std::nullopt;
  Window root = DefaultRootWindow(display);
  Screen* screen = DefaultScreenOfDisplay(display);

  MonitorInfo info;
  info.bounds = PixelRect{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
  if (x.get_monitors) {
    int count = 0;
    if (XRRMonitorInfo* monitors = x.get_monitors(display, root, True, &count)) {
      const XRRMonitorInfo* chosen = count > 0 ? &monitors[0] : nullptr;
      for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) chosen = &monitors[i];
      }
      if (chosen) info.bounds = PixelRect{chosen->x, chosen->y, chosen->width, chosen->height};
      x.free_monitors(monitors);
    }
  }
  // The window manager's work area spans all monitors; keep the primary's part.
  if (auto area = work_area(x, display, root)) {
    std::int64_t left = std::max(area->left, info.bounds.left);
    std::int64_t top = std::max(area->top, info.bounds.top);
    std::int64_t right = std::min(area->left + area->width, info.bounds.left + info.bounds.width);
    std::int64_t bottom = std::min(area->top + area->height, info.bounds.top + info.bounds.height);
    if (right > left && bottom > top) info.work_area = PixelRect{left, top, right - left, bottom - top};
  }
  // The desktop's font resolution is the scale the runtime draws with.
  if (const char* dpi = x.get_default(display, "Xft", "dpi")) {
    double value = std::atof(dpi);
    if (value > 0) info.scale_factor = value / 96.0;
  }
  x.close_display(display);
  return info;
}

}  // namespace zolvi::platform
