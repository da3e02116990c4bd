// Handing an installer to the system, the last thing the updater does before
// the client ends. Any thread.
#pragma once

#include <string>

namespace zolvi::platform {

// Asks the system to open `file` with the Windows parameter text `parameters`
// and returns once the system has started it, without waiting for it to
// end. Windows: ShellExecuteExW with the verb "open", no owner window, no
// working folder, SW_SHOW and SEE_MASK_NOASYNC, inside a COM apartment; then
// up to 5 s until the started process waits for input (WaitForInputIdle) or
// has ended. Windows' own elevation prompt appears for an installer that
// needs it. Linux, where the Windows client is built and tried: the `wine`
// program found on PATH is started detached as `wine FILE ARG...`, the
// parameters split by the Windows rules (base/windows_command_line.h);
// without one, a single line naming the file and the parameters goes to
// standard error. Never fails: whether the installer started is not
// examined.
void open_installer(const std::string& file, const std::string& parameters);

}  // namespace zolvi::platform
