// Describes the top-level window whose title is the first argument, as
// Windows sees it, as one JSON object on standard output: its class and the
// class, text, icon and screen rectangle (left, top, right, bottom) of each
// control in it. Exits 1 when no such
// window exists. For the Wine tests of the runtime-missing dialog.
#include <windows.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/command_line.h"
#include "platform/windows/utf16.h"

namespace {

using zolvi::platform::to_utf8;

std::string class_of(HWND window) {
  wchar_t name[256];
  return to_utf8(std::wstring_view(name, GetClassNameW(window, name, 256)));
}

std::string text_of(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return to_utf8(text);
}

BOOL CALLBACK add_control(HWND control, LPARAM list) {
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  RECT rect{};
  GetWindowRect(control, &rect);
  reinterpret_cast<nlohmann::json*>(list)->push_back({
      {"rect", {rect.left, rect.top, rect.right, rect.bottom}},
      {"class", class_of(control)},
      {"text", text_of(control)},
      {"id", GetDlgCtrlID(control)},
      {"visible", IsWindowVisible(control) != FALSE},
      {"icon", (style & SS_TYPEMASK) == SS_ICON && SendMessageW(control, STM_GETICON, 0, 0) != 0},
  });
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = zolvi::platform::command_line_arguments(argc, argv);
  if (arguments.size() != 2) return 2;
  const auto title = zolvi::platform::to_wide(arguments[1]);
  HWND window = title ? FindWindowW(nullptr, title->c_str()) : nullptr;
  if (!window) return 1;
  nlohmann::json controls = nlohmann::json::array();
  EnumChildWindows(window, &add_control, reinterpret_cast<LPARAM>(&controls));
  const std::string text = nlohmann::json{
      {"class", class_of(window)},
      {"title", text_of(window)},
      {"visible", IsWindowVisible(window) != FALSE},
      {"controls", controls}}.dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
