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

void open_installer(const std::string& file, const std::string& parameters) {
  // The updater builds both texts from valid UTF-8; one that is not could
  // name no installer it placed, so nothing is opened.
  const auto wide_file = to_wide(file);
  const auto wide_parameters = to_wide(parameters);
  if (!wide_file || !wide_parameters) return;
  ComApartment com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wide_file->c_str();
  info.lpParameters = wide_parameters->c_str();
  info.nShow = SW_SHOW;
  ShellExecuteExW(&info);
}

}  // namespace zolvi::platform
