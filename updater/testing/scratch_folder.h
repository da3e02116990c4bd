// A folder for one test, made fresh in the system's temporary folder and
// removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zolvi::updater::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A new subfolder of this one, created.
  std::filesystem::path make_folder(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The names in `folder` and, recursively, below it, as paths relative to it,
// sorted; folders end with "/".
std::vector<std::string> tree(const std::filesystem::path& folder);

}  // namespace zolvi::updater::testing
