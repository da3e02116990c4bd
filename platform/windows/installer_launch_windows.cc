// Windows: ShellExecuteW opens the installer; the client ends right after and
// examines no outcome.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

#include "platform/installer_launch.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

void open_installer(const std::string& file, const std::string& parameters) {
  // The updater builds both texts from valid UTF-8; one that is not could
  // name no installer it placed, so nothing is opened.
  const auto wide_file = to_wide(file);
  const auto wide_parameters = to_wide(parameters);
  if (!wide_file || !wide_parameters) return;
  ShellExecuteW(nullptr, L"open", wide_file->c_str(), wide_parameters->c_str(), nullptr, SW_SHOW);
}

}  // namespace zolvi::platform
