#include "updater/stale_folders.h"

#include "base/version.h"
#include "platform/private_files.h"
#include "updater/fresh_folder.h"
#include "updater/installer_placement.h"

namespace zolvi::updater {

bool is_updater_folder_name(std::string_view name, std::string_view product) {
  if (product.empty() || !name.starts_with(product) || name.size() <= product.size() ||
      name[product.size()] != '-')
    return false;
  std::string_view rest = name.substr(product.size() + 1);
  // "<version>-updater-XXXXXX": the version may hold "-" itself, the suffix
  // never does.
  const std::size_t mark = rest.rfind(kUpdaterFolderMark);
  if (mark == std::string_view::npos ||
      !is_random_folder_suffix(rest.substr(mark + kUpdaterFolderMark.size())))
    return false;
  const std::string_view version = rest.substr(0, mark);
  auto parsed = Version::parse(version);
  return parsed && parsed->to_string() == version;
}

std::vector<std::string> remove_stale_updater_folders(const std::string& temp_root, std::string_view product,
                                                      std::chrono::system_clock::time_point now) {
  std::vector<std::string> removed;
  // The temporary folder may hold thousands of entries; only ours are kept.
  auto entries = platform::list_folder(temp_root, [product](std::string_view name, platform::EntryType type) {
    return type == platform::EntryType::kFolder && is_updater_folder_name(name, product);
  });
  if (!entries) return removed;
  for (const platform::FolderEntry& entry : *entries) {
    const std::string path = platform::join_path(temp_root, entry.name);
    // Asked again of the entry itself: the listing's type may be older.
    auto facts = platform::entry_facts(path);
    if (!facts || facts->type != platform::EntryType::kFolder || !facts->owned_by_user) continue;
    // A change in the future (a clock set back) counts as recent.
    if (now - facts->changed < kUpdaterFolderLifetime) continue;
    if (platform::remove_folder_tree(path)) removed.push_back(entry.name);
  }
  return removed;
}

}  // namespace zolvi::updater
