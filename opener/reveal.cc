#include "opener/reveal.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_manager.h"
#include "platform/full_path.h"
#include "platform/open_item.h"

namespace zolvi::opener {

namespace {

// Paths are UTF-8 everywhere in the client; std::filesystem is told so
// explicitly, since on Windows it would otherwise read them in the ANSI code
// page.
std::filesystem::path to_path(std::string_view text) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string to_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The folder holding `full` by the platform's path syntax ("/" on Linux, "\"
// and "/" with drive letters on Windows); none for a root. A separator at the
// end does not make another level: "/a/b/" lies in "/a".
std::optional<std::string> parent_folder(std::string_view full) {
  std::filesystem::path path = to_path(full);
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  if (!path.has_relative_path()) return std::nullopt;
  return to_text(path.parent_path());
}

struct FolderGroup {
  std::string folder;
  std::vector<std::string> items;
};

}  // namespace

Status reveal_in_folder(std::span<const std::string> paths) {
  // Every path is checked before anything is shown, so a bad path anywhere
  // in the list opens no window at all.
  std::vector<std::string> full_paths;
  full_paths.reserve(paths.size());
  for (const std::string& path : paths) {
    if (path.empty()) return make_error("cannot make an empty path absolute");
    // Checked on every platform: the Windows calls would cut the text short
    // at the first NUL, and the Linux ones as well.
    if (path.find('\0') != std::string::npos)
      return make_error("strings passed to WinAPI cannot contain NULs");
    auto full = platform::full_path(path);
    if (!full) return full.take_error();
    if (!platform::path_exists(*full)) return make_error("path doesn't exist");
    full_paths.push_back(std::move(*full));
  }

  // Folders keep the order of their first path, which makes the windows
  // appear in the order the page listed them.
  std::vector<FolderGroup> groups;
  for (std::string& path : full_paths) {
    auto folder = parent_folder(path);
    if (!folder) return make_error("Path doesn't have a parent: " + path);
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const FolderGroup& g) { return g.folder == *folder; });
    if (group == groups.end()) group = groups.insert(groups.end(), FolderGroup{std::move(*folder), {}});
    group->items.push_back(std::move(path));
  }

  for (const FolderGroup& group : groups) {
    auto outcome = platform::select_in_folder(group.folder, group.items);
    if (!outcome) return outcome.take_error();
    if (*outcome != platform::SelectOutcome::kNotFound) continue;
    const auto verb = platform::is_folder(group.items.front()) ? platform::FolderVerb::kExplore
                                                               : platform::FolderVerb::kDefault;
    if (Status opened = platform::open_folder(group.folder, verb); !opened) return opened;
  }
  return {};
}

}  // namespace zolvi::opener
