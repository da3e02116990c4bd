// Windows: the setup program's entry under HKEY_CURRENT_USER.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/system_error.h"
#include "platform/uninstall_entry.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {
namespace {

constexpr std::wstring_view kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A string value of `key`, or none when it is missing or of another type.
std::optional<std::wstring> string_value(HKEY key, const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return {};
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
    return {};
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

// `path` without the separators that end it.
std::wstring_view without_trailing_separators(std::wstring_view path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
  return path;
}

bool same_path(std::wstring_view a, std::wstring_view b) {
  a = without_trailing_separators(a);
  b = without_trailing_separators(b);
  // File names compare as the file system does: without case.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace

Result<EntryCorrection> correct_uninstall_entry_version(std::string_view id, std::string_view executable,
                                                        std::string_view version) {
  const auto wide_id = to_wide(id);
  const auto wide_executable = to_wide(executable);
  const auto wide_version = to_wide(version);
  if (!wide_id || !wide_executable || !wide_version) return EntryCorrection::kNone;
  const std::wstring key_name = std::wstring(kUninstallKey) + *wide_id;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key_name.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return EntryCorrection::kNone;
  const std::wstring_view program = *wide_executable;
  const std::size_t separator = program.find_last_of(L"\\/");
  const auto location = string_value(key, L"InstallLocation");
  const auto named = string_value(key, L"DisplayVersion");
  Result<EntryCorrection> outcome = EntryCorrection::kNone;
  if (location && separator != std::wstring_view::npos &&
      same_path(*location, program.substr(0, separator)) && named != *wide_version) {
    const DWORD bytes = static_cast<DWORD>((wide_version->size() + 1) * sizeof(wchar_t));
    const LSTATUS written = RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(wide_version->c_str()), bytes);
    outcome = written == ERROR_SUCCESS ? Result<EntryCorrection>(EntryCorrection::kCorrected)
                                       : Result<EntryCorrection>(make_error(system_error_text(written)));
  }
  RegCloseKey(key);
  return outcome;
}

}  // namespace zolvi::platform
