// Windows: folders go to Explorer through SHOpenFolderAndSelectItems,
// everything else through ShellExecuteExW.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <string>

#include "platform/open_item.h"
#include "platform/system_error.h"
#include "platform/windows/com_apartment.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

namespace {

// No working folder and a normal window; `verb` null for the handler's
// default verb.
Status shell_execute(const std::wstring& file, const wchar_t* parameters, const wchar_t* verb) {
  ComApartment com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The call may come from a worker thread that has no message loop to
  // finish a DDE conversation later.
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return make_error(last_system_error_text());
  return {};
}

// A directory that is not a symbolic link or junction.
bool is_real_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Explorer on the folder itself, the folder being its own one item.
bool show_folder(const std::wstring& folder) {
  ComApartment com;
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(folder.c_str());
  if (!list) return false;
  PCUITEMID_CHILD items[] = {list};
  const HRESULT result = SHOpenFolderAndSelectItems(list, 1, items, 0);
  ILFree(list);
  return SUCCEEDED(result);
}

}  // namespace

Status open_item(std::string_view target) {
  auto wide = to_wide(target);
  if (!wide) return wide.take_error();
  if (is_real_folder(*wide)) {
    if (show_folder(*wide)) return {};
    return shell_execute(*wide, nullptr, L"explore");
  }
  return shell_execute(*wide, nullptr, nullptr);
}

Status open_item_with(std::string_view program, std::string_view target) {
  auto wide_program = to_wide(program);
  if (!wide_program) return wide_program.take_error();
  auto wide_target = to_wide(target);
  if (!wide_target) return wide_target.take_error();
  return shell_execute(*wide_program, wide_target->c_str(), nullptr);
}

Status open_folder(std::string_view folder, FolderVerb verb) {
  auto wide = to_wide(folder);
  if (!wide) return wide.take_error();
  return shell_execute(*wide, nullptr, verb == FolderVerb::kExplore ? L"explore" : nullptr);
}

}  // namespace zolvi::platform
