#include <windows.h>

#include <string>
#include <system_error>

#include "platform/executable_path.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {
Result<std::string> current_executable_path() {
  // GetModuleFileNameW truncates silently, so grow until the path fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return make_error(std::system_category().message(static_cast<int>(::GetLastError())));
    if (length < buffer.size()) {
      buffer.resize(length);
      return to_utf8(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace zolvi::platform
