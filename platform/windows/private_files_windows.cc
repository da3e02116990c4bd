// Windows: new folders and files through the wide-character API, listed in
// the order FindNextFileW returns them.
#include <windows.h>

#include <string>

#include "base/quoted_path.h"
#include "platform/private_files.h"
#include "platform/system_error.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {

namespace {

Error at_path(DWORD code, const std::string& path) {
  return make_error(system_error_text(static_cast<int>(code)) + " at path " + quote_path(path));
}

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The path was converted once already when the file was created.
void remove_file(const std::string& path) {
  if (const auto wide = to_wide(path)) DeleteFileW(wide->c_str());
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

Result<FolderCreation> create_private_folder(const std::string& path) {
  const auto wide = to_wide(path);
  if (!wide) return at_path(ERROR_NO_UNICODE_TRANSLATION, path);
  if (CreateDirectoryW(wide->c_str(), nullptr)) return FolderCreation::kCreated;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) return FolderCreation::kAlreadyExists;
  return at_path(code, path);
}

bool remove_empty_folder(const std::string& path) {
  // RemoveDirectoryW refuses a folder that is not empty.
  const auto wide = to_wide(path);
  return wide && RemoveDirectoryW(wide->c_str()) != 0;
}

Result<std::unique_ptr<NewFile>> NewFile::create(const std::string& path) {
  // No sharing while it is written; CREATE_NEW fails on any existing name,
  // links included, so nothing that exists is ever opened.
  const auto wide = to_wide(path);
  if (!wide) return at_path(ERROR_NO_UNICODE_TRANSLATION, path);
  HANDLE handle =
      CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return at_path(GetLastError(), path);
  return std::unique_ptr<NewFile>(new NewFile(path, reinterpret_cast<std::intptr_t>(handle)));
}

NewFile::~NewFile() { discard(); }

void NewFile::discard() {
  if (!open_) return;
  open_ = false;
  CloseHandle(as_handle(handle_));
  remove_file(path_);
}

Status NewFile::failure(int code) {
  discard();
  return at_path(static_cast<DWORD>(code), path_);
}

Status NewFile::write(std::span<const std::uint8_t> bytes) {
  if (!open_) return at_path(ERROR_INVALID_HANDLE, path_);
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, nullptr))
      return failure(static_cast<int>(GetLastError()));
    bytes = bytes.subspan(written);
  }
  return {};
}

Status NewFile::finish() {
  if (!open_) return at_path(ERROR_INVALID_HANDLE, path_);
  open_ = false;
  if (!CloseHandle(as_handle(handle_))) {
    const DWORD code = GetLastError();
    remove_file(path_);
    return at_path(code, path_);
  }
  return {};
}

Result<std::vector<FolderEntry>> list_folder(const std::string& path) {
  auto pattern = to_wide(join_path(path, "*"));
  if (!pattern) return pattern.take_error();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return make_error(last_system_error_text());
  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = data.dwFileAttributes;
    const EntryType type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryType::kOther
                           : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryType::kFolder
                           : (attributes & FILE_ATTRIBUTE_DEVICE)      ? EntryType::kOther
                                                                       : EntryType::kRegularFile;
    entries.push_back({to_utf8(data.cFileName), type});
  } while (FindNextFileW(find, &data));
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return make_error(system_error_text(static_cast<int>(code)));
  return entries;
}

}  // namespace zolvi::platform
