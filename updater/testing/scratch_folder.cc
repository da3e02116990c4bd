/*
 * Gives a test its own folder, clears it away afterwards, and lists folder contents in a form that
 * can be compared. An empty path_ means that construction failed, which is also recorded as a test
 * failure.
 */
#include "updater/testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace zolvi::updater::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("zolvi-test-" + std::to_string(random()));
    std::error_code error;
    // False without an error means that the name exists already. Such a folder is never taken
    // over; the next attempt draws another number.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "no scratch folder could be made";
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code error;
  // Tests take permissions away; give them back so that everything goes.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

fs::path ScratchFolder::make_folder(const std::string& name) const {
  fs::path folder = path_ / name;
  // Makes missing parents too, so `name` may be a path such as "a/b".
  fs::create_directories(folder);
  return folder;
}

std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).generic_string();
    // is_directory() follows links, so the second test keeps the slash off a link to a folder.
    if (entry.is_directory() && !entry.is_symlink()) name += '/';
    names.push_back(name);
  }
  // Directory iteration has no set order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zolvi::updater::testing
