// UTF-8 texts of the client to and from the UTF-16 texts of Win32, for the
// Windows sources only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/system_error.h"

namespace zolvi::platform {

// Fails with the system's text for invalid UTF-8 rather than guessing, since
// the result names a file or program to act on.
inline Result<std::wstring> to_wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size == 0) return make_error(last_system_error_text());
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                      size);
  return wide;
}

// Invalid UTF-8 becomes U+FFFD: for texts that are only shown or handed on,
// never for a name to act on.
inline std::wstring to_wide_lossy(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// A lone surrogate becomes U+FFFD.
inline std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                      nullptr);
  return text;
}

}  // namespace zolvi::platform
