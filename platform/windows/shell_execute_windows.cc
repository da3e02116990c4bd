// Windows: ShellExecuteW with the default verb and a normal window.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/shell_execute.h"

namespace zolvi::platform {

Status open_with_default_handler(std::string_view address) {
  int size = MultiByteToWideChar(CP_UTF8, 0, address.data(), static_cast<int>(address.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, address.data(), static_cast<int>(address.size()), wide.data(), size);
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    return make_error("cannot start the default handler (ShellExecuteW returned " + std::to_string(result) + ")");
  }
  return {};
}

}  // namespace zolvi::platform
