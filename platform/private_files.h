// Folders and files that the client makes for itself and nobody else may
// change under it: created new (never reusing what exists), readable by the
// user only, and files written completely or not at all. Any thread.
//
// Failures carry the system's error text followed by " at path " and the path
// in quotes (base/quoted_path.h), e.g. "Permission denied (os error 13) at
// path \"/tmp/x\"", except where a function says otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace zolvi::platform {

// `name` inside `folder`, joined with the system's separator ("/" on Linux,
// "\" on Windows) unless `folder` already ends with one. `name` must be one
// path component.
std::string join_path(std::string_view folder, std::string_view name);

enum class FolderCreation { kCreated, kAlreadyExists };

// Creates the folder `path` (its parent must exist), private to the user:
// mode 0700 on Linux; on Windows it takes the access rules of its parent, the
// user's own temporary folder. An existing entry of that name, whatever it
// is, gives kAlreadyExists and is left alone.
Result<FolderCreation> create_private_folder(const std::string& path);

// Removes the folder `path` if it is empty; a folder with anything in it, or
// one that cannot be removed, stays. Returns whether it was removed. For
// taking back a folder made by create_private_folder when what was to go in
// it failed.
bool remove_empty_folder(const std::string& path);

// A file that did not exist before, being written. It is created with mode
// 0600 on Linux (O_CREAT | O_EXCL | O_NOFOLLOW), CREATE_NEW on Windows, so an
// existing file or link of that name is never opened. A file that is not
// finished, because a write failed or the object was dropped first, is
// closed and removed again. Not for use by two threads at once.
class NewFile {
 public:
  static Result<std::unique_ptr<NewFile>> create(const std::string& path);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const std::string& path() const { return path_; }

  // Appends all of `bytes`. A failure removes the file; later calls fail.
  Status write(std::span<const std::uint8_t> bytes);
  // Closes the file, which then stays. A failure removes it.
  Status finish();

 private:
  NewFile(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  // Closes and removes the file, once.
  void discard();
  Status failure(int code);

  std::string path_;
  std::intptr_t handle_;  // a descriptor on Linux, a HANDLE on Windows
  bool open_ = true;
};

// Creates `path` as a NewFile and writes all of `bytes` to it. On any failure
// nothing of the file is left.
inline Status write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  auto file = NewFile::create(path);
  if (!file) return file.take_error();
  if (auto written = (*file)->write(bytes); !written) return written;
  return (*file)->finish();
}

enum class EntryType { kRegularFile, kFolder, kOther };

struct FolderEntry {
  std::string name;
  EntryType type;  // of the entry itself; links are not followed (kOther)
};

// The entries of the folder `path`, its top level only, without "." and
// "..", in the order Windows lists them. On Linux, where readdir has no
// meaningful order, that is the order an NTFS folder gives
// (base/ntfs_name_order.h). Fails with the system's error text alone.
//
// With `keep`, only the entries it keeps are held: a caller looking for a
// few names in a large folder (the temporary folder) holds no more than
// those.
using KeepEntry = std::function<bool(std::string_view name, EntryType type)>;
Result<std::vector<FolderEntry>> list_folder(const std::string& path, const KeepEntry& keep = {});

// What a clean-up of folders the client made earlier needs to know of an
// entry, the entry itself (a link is not followed).
struct EntryFacts {
  EntryType type;
  // Its owner is the user this process runs as (on Windows also the owner
  // the process gives what it creates, such as the Administrators group of
  // an elevated process).
  bool owned_by_user;
  // The last change to what the entry holds (its last-write time), which
  // for a folder is the last entry made or removed in it.
  std::chrono::system_clock::time_point changed;
};

// The facts of the entry `path`. Fails with the system's error text and the
// path.
Result<EntryFacts> entry_facts(const std::string& path);

// Removes the folder `path` and all it holds, depth first. A link inside (a
// symbolic link, or on Windows any reparse point such as a junction) is
// removed itself and never followed, so nothing outside the folder is
// touched; so is a read-only file on Windows. Stops at the first failure
// with the system's error text and the path: what was removed by then stays
// removed.
Status remove_folder_tree(const std::string& path);

}  // namespace zolvi::platform
