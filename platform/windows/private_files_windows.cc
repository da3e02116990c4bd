// Windows: new folders and files through the wide-character API, listed in
// the order FindNextFileW returns them.
#include <windows.h>
// After windows.h.
#include <aclapi.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A link or junction (any reparse point) and a device are neither a folder
// nor a regular file, whatever else their attributes say.
EntryType entry_type(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryType::kOther;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::kFolder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryType::kOther;
  return EntryType::kRegularFile;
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

Result<std::vector<FolderEntry>> list_folder(const std::string& path, const KeepEntry& keep) {
  auto pattern = to_wide(join_path(path, "*"));
  if (!pattern) return pattern.take_error();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return make_error(last_system_error_text());
  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const EntryType type = entry_type(data.dwFileAttributes);
    std::string utf8 = to_utf8(data.cFileName);
    if (keep && !keep(utf8, type)) continue;
    entries.push_back({std::move(utf8), type});
  } while (FindNextFileW(find, &data));
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return make_error(system_error_text(static_cast<int>(code)));
  return entries;
}

namespace {

// The user this process runs as, and the owner it gives what it creates (the
// same, or the Administrators group of an elevated process).
bool owned_by_process_user(PSID owner) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool owned = false;
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) continue;
    std::vector<std::uint8_t> buffer(size);
    if (!GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
    // TOKEN_USER starts with the SID_AND_ATTRIBUTES of the user, TOKEN_OWNER
    // with the owner's SID.
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    if (sid && IsValidSid(sid) && EqualSid(sid, owner)) owned = true;
  }
  CloseHandle(token);
  return owned;
}

std::chrono::system_clock::time_point as_time(const FILETIME& at) {
  // 100-nanosecond steps since 1601-01-01, which is 11644473600 s before
  // the Unix epoch.
  const std::uint64_t ticks = (std::uint64_t{at.dwHighDateTime} << 32) | at.dwLowDateTime;
  const auto since_1601 =
      std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>(static_cast<std::int64_t>(ticks));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_1601 -
                                                                      std::chrono::seconds(11'644'473'600)));
}

}  // namespace

Result<EntryFacts> entry_facts(const std::string& path) {
  const auto wide = to_wide(path);
  if (!wide) return at_path(ERROR_NO_UNICODE_TRANSLATION, path);
  // The entry itself: a reparse point is opened, not what it points to.
  HANDLE handle = CreateFileW(wide->c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return at_path(GetLastError(), path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    return at_path(code, path);
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                     nullptr, nullptr, &descriptor);
  CloseHandle(handle);
  if (read != ERROR_SUCCESS) return at_path(read, path);
  const bool owned = owner && IsValidSid(owner) && owned_by_process_user(owner);
  LocalFree(descriptor);

  return EntryFacts{
      .type = entry_type(info.dwFileAttributes),
      .owned_by_user = owned,
      .changed = as_time(info.ftLastWriteTime),
  };
}

Status remove_folder_tree(const std::string& path) {
  auto entries = list_folder(path);
  if (!entries) return make_error(entries.error() + " at path " + quote_path(path));
  for (const FolderEntry& entry : *entries) {
    const std::string child = join_path(path, entry.name);
    const auto wide = to_wide(child);
    if (!wide) return at_path(ERROR_NO_UNICODE_TRANSLATION, child);
    if (entry.type == EntryType::kFolder) {
      if (Status removed = remove_folder_tree(child); !removed) return removed;
      continue;
    }
    if (entry.type == EntryType::kRegularFile) {
      // A read-only file cannot be deleted until the attribute is gone.
      const DWORD attributes = GetFileAttributesW(wide->c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(wide->c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      if (!DeleteFileW(wide->c_str())) return at_path(GetLastError(), child);
      continue;
    }
    // A reparse point goes itself, whatever it points to: one to a file as
    // a file, one to a folder (a junction, a folder link) as a folder, which
    // removes only the link.
    if (!DeleteFileW(wide->c_str()) && !RemoveDirectoryW(wide->c_str()))
      return at_path(GetLastError(), child);
  }
  const auto wide = to_wide(path);
  if (!wide) return at_path(ERROR_NO_UNICODE_TRANSLATION, path);
  if (!RemoveDirectoryW(wide->c_str())) return at_path(GetLastError(), path);
  return {};
}

}  // namespace zolvi::platform
