// The question a page that stops responding gets on Windows, where WebView2
// only reports the hang (runtime_failure.h): a task dialog owned by the
// page's window, "Wait" or "Reload", "Wait" the default and the answer when
// the dialog is closed otherwise. It runs a modal message loop until the user
// answers. For the Windows sources only; main thread.
#pragma once

#include <windows.h>

#include "platform/runtime_failure.h"

namespace zolvi::platform {

HangAnswer ask_wait_or_reload(HWND owner);

}  // namespace zolvi::platform
