// Windows: the shell opens the installer. The call comes on an updater task
// thread, which has no COM apartment of its own, and the process ends right
// after it returns: the shell may hand the work to extensions that need COM,
// and without SEE_MASK_NOASYNC it may still be starting the installer on
// another thread when the process ends. The outcome is not examined.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

#include "platform/installer_launch.h"
#include "platform/windows/com_apartment.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

namespace {

// How long the client waits at most for the installer to be up. A setup
// program that shows no window (a silent install) never reports that it
// waits for input, and the installer in its turn waits for the client to
// end: the wait must stay short.
constexpr DWORD kInstallerStartLimitMs = 5000;
constexpr DWORD kInstallerStartStepMs = 100;

// Waits until `process` has finished starting (it waits for input), has
// ended, or the limit has passed.
void wait_until_started(HANDLE process) {
  for (DWORD waited = 0; waited < kInstallerStartLimitMs; waited += kInstallerStartStepMs) {
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return;
    // 0: it waits for input; WAIT_FAILED: it has no window loop to wait
    // for (a console program), so its start is all there is.
    const DWORD idle = WaitForInputIdle(process, kInstallerStartStepMs);
    if (idle != WAIT_TIMEOUT) return;
  }
}

}  // namespace

void open_installer(const std::string& file, const std::string& parameters) {
  // The updater builds both texts from valid UTF-8; one that is not could
  // name no installer it placed, so nothing is opened.
  const auto wide_file = to_wide(file);
  const auto wide_parameters = to_wide(parameters);
  if (!wide_file || !wide_parameters) return;
  ComApartment com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = wide_file->c_str();
  info.lpParameters = wide_parameters->c_str();
  info.nShow = SW_SHOW;
  if (!ShellExecuteExW(&info) || !info.hProcess) return;
  // The process exists once the call returns, but a setup program still
  // unpacks and checks itself before it shows anything; the client, about
  // to end, leaves it once it is up.
  wait_until_started(info.hProcess);
  CloseHandle(info.hProcess);
}

}  // namespace zolvi::platform
