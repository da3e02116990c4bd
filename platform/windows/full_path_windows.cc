#include <windows.h>

#include <string>

#include "platform/full_path.h"
#include "platform/system_error.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

namespace {

// Opens what lies at `path`, following symbolic links and junctions; an
// invalid handle when nothing does (or it cannot be opened at all).
HANDLE open_target(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The attributes of what `path` leads to, or INVALID_FILE_ATTRIBUTES.
DWORD target_attributes(std::string_view path) {
  auto wide = to_wide(path);
  if (!wide) return INVALID_FILE_ATTRIBUTES;
  HANDLE handle = open_target(*wide);
  if (handle == INVALID_HANDLE_VALUE) {
    // Something in use by the system (a paging file) cannot be opened even
    // for its attributes, yet exists; a dangling link fails otherwise.
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
      return GetFileAttributesW(wide->c_str());
    return INVALID_FILE_ATTRIBUTES;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const DWORD attributes =
      GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
  CloseHandle(handle);
  return attributes;
}

}  // namespace

Result<std::string> full_path(std::string_view path) {
  auto wide = to_wide(path);
  if (!wide) return wide.take_error();
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return make_error(last_system_error_text());
    if (length < full.size()) {
      full.resize(length);
      return to_utf8(full);
    }
    full.resize(length);  // the size needed, terminating NUL included
  }
}

bool path_exists(std::string_view path) { return target_attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool is_folder(std::string_view path) {
  const DWORD attributes = target_attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace zolvi::platform
