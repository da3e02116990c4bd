// Windows: the temporary folder as GetTempPathW reports it.
#include <windows.h>

#include <string>

#include "platform/system_error.h"
#include "platform/temp_folder.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

Result<std::string> temp_folder() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length > buffer.size()) {
    // Too small: `length` is the size needed, terminating zero included.
    buffer.resize(length);
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length > buffer.size()) return make_error(last_system_error_text());
  buffer.resize(length);
  return to_utf8(buffer);
}

}  // namespace zolvi::platform
