// The check shared by the installer placement fuzz targets: a placement into
// a scratch temporary folder may make one new folder there and write only
// inside it. Anything else in the scratch tree, a link inside the folder, or
// an installer path outside it aborts. The folder is removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "updater/installer_placement.h"

namespace zolvi::updater::fuzzing {

// <base>/outer/temp is the temporary folder: an entry that climbs one or two
// levels out of the new folder lands where it is seen.
struct Scratch {
  std::filesystem::path base, temp;
};

inline const Scratch& scratch() {
  static const Scratch made = [] {
    // In memory where the system has a tmpfs: the placement's rules are the
    // same on any file system, and a disk's own work (ext4 discarding the
    // blocks of every removed file) would be most of each run.
    char in_memory[] = "/dev/shm/zolvi-placement-fuzz-XXXXXX";
    char on_disk[] = "/tmp/zolvi-placement-fuzz-XXXXXX";
    char* pattern = mkdtemp(in_memory) ? in_memory : on_disk;
    if (pattern == on_disk && !mkdtemp(on_disk)) std::abort();
    Scratch s{pattern, std::filesystem::path(pattern) / "outer" / "temp"};
    std::filesystem::create_directories(s.temp);
    // Gone when the run ends (kept apart from `made`, which is destroyed
    // before this handler runs).
    static const std::string* const base = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*base, ignored);
    });
    return s;
  }();
  return made;
}

inline void check_and_clean(const Scratch& s, const Result<PlacedInstaller>& placed) {
  namespace fs = std::filesystem;
  int folders = 0;
  fs::path folder;
  for (const auto& entry : fs::directory_iterator(s.temp)) {
    ++folders;
    folder = entry.path();
    if (!entry.is_directory() || entry.is_symlink() ||
        !folder.filename().string().starts_with("Zolvi-0.3.0-updater-"))
      std::abort();
  }
  if (folders > 1) std::abort();
  for (const auto& entry : fs::recursive_directory_iterator(s.base)) {
    const fs::path& path = entry.path();
    if (path == s.base / "outer" || path == s.temp) continue;
    if (!folder.empty() && (path == folder || path.string().starts_with(folder.string() + "/"))) {
      if (entry.is_symlink()) std::abort();  // links are never extracted
      continue;
    }
    std::abort();
  }
  if (placed.ok()) {
    if (folder.empty() || fs::path(placed->path).parent_path() != folder) std::abort();
    if (!fs::is_regular_file(fs::symlink_status(placed->path))) std::abort();
    const bool package = placed->kind == InstallerKind::kMsiPackage;
    if (placed->quoted_path != (package ? "\"" + placed->path + "\"" : "")) std::abort();
  }
  std::error_code error;
  if (!folder.empty()) fs::remove_all(folder, error);
}

}  // namespace zolvi::updater::fuzzing
