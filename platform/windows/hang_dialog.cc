// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "platform/windows/hang_dialog.h"

namespace zolvi::platform {

namespace {

constexpr wchar_t kHangDialogTitle[] = L"Page unresponsive";
constexpr int kWait = 100;
constexpr int kReload = 101;

}  // namespace

HangAnswer ask_wait_or_reload(HWND owner) {
  const TASKDIALOG_BUTTON buttons[] = {{kWait, L"Wait"}, {kReload, L"Reload"}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = kHangDialogTitle;
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = L"The page is not responding";
  config.pszContent = L"You can wait for it to respond, or reload the page.";
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = kWait;
  int chosen = kWait;
  if (FAILED(TaskDialogIndirect(&config, &chosen, nullptr, nullptr))) return HangAnswer::kWait;
  return chosen == kReload ? HangAnswer::kReload : HangAnswer::kWait;
}

}  // namespace zolvi::platform
