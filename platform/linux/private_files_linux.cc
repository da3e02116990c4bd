#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/ntfs_name_order.h"
#include "platform/private_files.h"
#include "platform/system_error.h"

namespace zolvi::platform {

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

Result<FolderCreation> create_private_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return FolderCreation::kCreated;
  if (errno == EEXIST) return FolderCreation::kAlreadyExists;
  return error_at_path(errno, path);
}

bool remove_empty_folder(const std::string& path) { return rmdir(path.c_str()) == 0; }

Result<std::unique_ptr<NewFile>> NewFile::create(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return error_at_path(errno, path);
  return std::unique_ptr<NewFile>(new NewFile(path, fd));
}

NewFile::~NewFile() { discard(); }

void NewFile::discard() {
  if (!open_) return;
  open_ = false;
  close(static_cast<int>(handle_));
  unlink(path_.c_str());
}

Status NewFile::failure(int code) {
  discard();
  return error_at_path(code, path_);
}

Status NewFile::write(std::span<const std::uint8_t> bytes) {
  if (!open_) return error_at_path(EBADF, path_);
  while (!bytes.empty()) {
    const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Status NewFile::finish() {
  if (!open_) return error_at_path(EBADF, path_);
  // close() reports late write errors (a full disk on a network file system);
  // after it the descriptor is gone whatever it says, so it is never retried.
  if (close(static_cast<int>(handle_)) != 0 && errno != EINTR) {
    const int code = errno;
    open_ = false;
    unlink(path_.c_str());
    return error_at_path(code, path_);
  }
  open_ = false;
  return {};
}

Result<std::vector<FolderEntry>> list_folder(const std::string& path, const KeepEntry& keep) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return make_error(last_system_error_text());
  DIR* dir = fdopendir(fd);
  if (!dir) {
    const int code = errno;
    close(fd);
    return make_error(system_error_text(code));
  }
  std::vector<FolderEntry> entries;
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) {
        const int code = errno;
        closedir(dir);
        return make_error(system_error_text(code));
      }
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char kind = entry->d_type;
    if (kind == DT_UNKNOWN) {
      struct stat info;
      if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int code = errno;
        closedir(dir);
        return make_error(system_error_text(code));
      }
      kind = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
    }
    const EntryType type = kind == DT_REG   ? EntryType::kRegularFile
                           : kind == DT_DIR ? EntryType::kFolder
                                            : EntryType::kOther;
    if (keep && !keep(name, type)) continue;
    entries.push_back({std::string(name), type});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return ntfs_name_less(a.name, b.name); });
  return entries;
}

Result<EntryFacts> entry_facts(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return error_at_path(errno, path);
  const auto as_time = [](const timespec& at) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec)));
  };
  return EntryFacts{
      .type = S_ISREG(info.st_mode)   ? EntryType::kRegularFile
              : S_ISDIR(info.st_mode) ? EntryType::kFolder
                                      : EntryType::kOther,
      .owned_by_user = info.st_uid == geteuid(),
      .changed = as_time(info.st_mtim),
  };
}

namespace {

// Removes the folder `name` in the folder `parent` (a descriptor) with all
// it holds. Every step goes through descriptors of folders opened without
// following links, so a link put in place of a folder meanwhile is removed,
// never entered.
Status remove_tree_at(int parent, const char* name, const std::string& path) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return error_at_path(errno, path);
  DIR* dir = fdopendir(fd);
  if (!dir) {
    const int code = errno;
    close(fd);
    return error_at_path(code, path);
  }
  Status outcome;
  while (outcome) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) outcome = error_at_path(errno, path);
      break;
    }
    const std::string_view child = entry->d_name;
    if (child == "." || child == "..") continue;
    const std::string child_path = join_path(path, child);
    struct stat info;
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      outcome = error_at_path(errno, child_path);
    } else if (S_ISDIR(info.st_mode)) {
      outcome = remove_tree_at(fd, entry->d_name, child_path);
    } else if (unlinkat(fd, entry->d_name, 0) != 0) {
      outcome = error_at_path(errno, child_path);
    }
  }
  closedir(dir);
  if (!outcome) return outcome;
  if (unlinkat(parent, name, AT_REMOVEDIR) != 0) return error_at_path(errno, path);
  return {};
}

}  // namespace

Status remove_folder_tree(const std::string& path) { return remove_tree_at(AT_FDCWD, path.c_str(), path); }

}  // namespace zolvi::platform
