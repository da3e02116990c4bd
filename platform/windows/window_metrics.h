// Window measurements shared by the Windows sources, for them only.
#pragma once

#include <windows.h>

#include "platform/monitor.h"

namespace zolvi::platform {

// The frame of a standard overlapped window with a title bar (the style the
// main window has) at `dpi`, in physical pixels.
FrameExtents standard_window_frame(UINT dpi);

}  // namespace zolvi::platform
