// Windows: the primary monitor's rectangle, work area and scale factor.
// clang-format off
#include <windows.h>
#include <shellscalingapi.h>
// clang-format on

#include "platform/monitor.h"
#include "platform/windows/window_metrics.h"

namespace zolvi::platform {

std::optional<MonitorInfo> primary_monitor() {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  MonitorInfo out;
  const RECT& m = info.rcMonitor;
  out.bounds = PixelRect{m.left, m.top, m.right - m.left, m.bottom - m.top};
  const RECT& w = info.rcWork;
  if (w.right > w.left && w.bottom > w.top) {
    out.work_area = PixelRect{w.left, w.top, w.right - w.left, w.bottom - w.top};
  }
  // The process is aware of each monitor's own scale (web_view_backend_windows.cc),
  // so this is the monitor's real one.
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) {
    out.scale_factor = dpi_x / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
  }
  return out;
}

FrameExtents standard_window_frame(UINT dpi) {
  RECT rect{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return FrameExtents{-rect.left, -rect.top, rect.right, rect.bottom};
}

}  // namespace zolvi::platform
