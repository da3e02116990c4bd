// Windows: the system's message for a Win32 error code, in the user's
// language, as FormatMessageW gives it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/system_error.h"
#include "platform/windows/hresult_text.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

std::string system_error_text(int code) {
  const std::string suffix = " (os error " + std::to_string(code) + ")";
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0) {
    const DWORD failure = GetLastError();
    if (buffer) LocalFree(buffer);
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
           std::to_string(failure) + ")" + suffix;
  }
  // The message ends with CR LF, which goes; its closing period stays, as
  // Windows writes it.
  std::wstring_view message(buffer, length);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) message.remove_suffix(1);
  std::string text = to_utf8(message);
  LocalFree(buffer);
  return text + suffix;
}

std::string last_system_error_text() { return system_error_text(static_cast<int>(GetLastError())); }

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  // A Win32 error wrapped in an HRESULT has the error's message; not every
  // system looks it up by the HRESULT itself.
  const DWORD lookup =
      HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<DWORD>(result);
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      lookup, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view message(buffer ? buffer : L"", length);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) message.remove_suffix(1);
  std::string text =
      message.empty() ? std::string("HRESULT ") + code : to_utf8(message) + " (HRESULT " + code + ")";
  if (buffer) LocalFree(buffer);
  return text;
}

}  // namespace zolvi::platform
