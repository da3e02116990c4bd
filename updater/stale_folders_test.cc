#include "updater/stale_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/private_files.h"
#include "updater/testing/scratch_folder.h"

namespace zolvi::updater {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;
using testing::ScratchFolder;
using testing::tree;

TEST(StaleFolders, KnowsOnlyTheNamesTheHandOffGives) {
  struct {
    const char* name;
    bool expected;
  } cases[] = {
      {"Zolvi-0.3.0-updater-AbC123", true},
      {"Zolvi-0.3.0-beta.1-updater-zzzzzz", true},
      {"Zolvi-1.0.0-rc.1+build.5-updater-000000", true},
      {"Zolvi-0.3.0-updater-ABCDE", false},    // five
      {"Zolvi-0.3.0-updater-ABCDEFG", false},  // seven
      {"Zolvi-0.3.0-updater-ABC_EF", false},
      {"Zolvi-0.3.0-updater-ABC-EF", false},
      {"Zolvi-0.3.0-updater-", false},
      {"zolvi-0.3.0-updater-ABCDEF", false},
      {"ZOLVI-0.3.0-updater-ABCDEF", false},
      {"Zolvi-0.3.0-Updater-ABCDEF", false},
      {"Zolvi-01.2.3-updater-ABCDEF", false},
      {"Zolvi-v0.3.0-updater-ABCDEF", false},
      {"Zolvi-0.3-updater-ABCDEF", false},
      {"Zolvi--updater-ABCDEF", false},
      {"Zolvi-updater-ABCDEF", false},
      {"Zolvi0.3.0-updater-ABCDEF", false},
      {"ZolviX-0.3.0-updater-ABCDEF", false},
      {"Other-0.3.0-updater-ABCDEF", false},
      {"Zolvi-0.3.0-installer.exe", false},
      {" Zolvi-0.3.0-updater-ABCDEF", false},
      {"Zolvi-0.3.0-updater-ABCDEF ", false},
      {"Zolvi-0.3.0-updater-ABCDEF.old", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_updater_folder_name(c.name, "Zolvi"), c.expected) << c.name;
  EXPECT_FALSE(is_updater_folder_name("-0.3.0-updater-ABCDEF", ""));
}

void write(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_TRUE(fs::exists(path)) << path;
}

// A temporary folder with what earlier updates left and what others keep
// there, and one folder outside it that links inside point to.
class StaleFolderRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = scratch_.make_folder("temp");
    outside_ = scratch_.make_folder("outside");
    write(outside_ / "keep.txt", "not the client's");
  }

  // An updater folder as the hand-off leaves it: the installer, and what an
  // archive may give (a folder, a read-only file).
  fs::path left_by_update(const std::string& name) {
    const fs::path folder = temp_ / name;
    fs::create_directory(folder);
    write(folder / "Zolvi-0.3.0-installer.exe", "MZ setup");
    fs::create_directory(folder / "data");
    write(folder / "data" / "read-only.txt", "x");
    fs::permissions(folder / "data" / "read-only.txt", fs::perms::owner_read);
    return folder;
  }

  // The time of the last change to `folder`, as the clean-up reads it.
  static system_clock::time_point changed(const fs::path& folder) {
    auto facts = platform::entry_facts(folder.string());
    EXPECT_TRUE(facts.ok()) << facts.error();
    return facts.ok() ? facts->changed : system_clock::time_point();
  }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(temp_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  std::vector<std::string> remove(system_clock::time_point now) {
    auto removed = remove_stale_updater_folders(temp_.string(), "Zolvi", now);
    std::sort(removed.begin(), removed.end());
    return removed;
  }

  ScratchFolder scratch_;
  fs::path temp_;
  fs::path outside_;
};

TEST_F(StaleFolderRemoval, RemovesOnlyTheUpdaterFoldersNoInstallerCanStillUse) {
  left_by_update("Zolvi-0.2.0-updater-AbC123");
  left_by_update("Zolvi-0.3.0-beta.1-updater-zzzzzz");
  // Names of others, and a file with an updater folder's name.
  for (const char* other :
       {"zolvi-0.3.0-updater-ABCDEF", "Zolvi-0.3.0-updater-ABCDE", "Zolvi-01.2.3-updater-ABCDEF",
        "Other-0.3.0-updater-ABCDEF", "Zolvi-0.3.0-updater-ABCDEF.old"})
    left_by_update(other);
  write(temp_ / "Zolvi-0.3.0-updater-AFILE1", "a file, not a folder");
  write(temp_ / "unrelated.tmp", "someone else's");
  // Links, where the system lets a test make them: one with an updater
  // folder's name in the temporary folder, one inside an updater folder.
  std::error_code no_links;
  fs::create_directory_symlink(outside_, temp_ / "Zolvi-0.3.0-updater-ALINK1", no_links);
  if (!no_links)
    fs::create_directory_symlink(outside_, left_by_update("Zolvi-0.3.1-updater-Linked") / "link", no_links);
  // The last one, a moment after all the others: an hour after its change
  // it is still in use for the clean-up below, and they are not.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const system_clock::time_point recent = changed(left_by_update("Zolvi-0.3.0-updater-Recent"));
  const auto before = names();

  EXPECT_EQ(remove(recent + std::chrono::minutes(59)), std::vector<std::string>{})
      << "all of them are recent";
  EXPECT_EQ(names(), before);

  std::vector<std::string> expected = {"Zolvi-0.2.0-updater-AbC123", "Zolvi-0.3.0-beta.1-updater-zzzzzz"};
  if (!no_links) expected.push_back("Zolvi-0.3.1-updater-Linked");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(remove(recent + kUpdaterFolderLifetime - std::chrono::milliseconds(1)), expected);
  std::vector<std::string> left = before;
  std::erase_if(left, [&](const std::string& name) {
    return std::find(expected.begin(), expected.end(), name) != expected.end();
  });
  EXPECT_EQ(names(), left) << "nothing else in the temporary folder is touched";
  EXPECT_EQ(tree(outside_), std::vector<std::string>{"keep.txt"}) << "no link was followed";
  if (no_links) std::printf("no links here (%s): the link cases did not run\n", no_links.message().c_str());
}

// The hour counts from the folder's latest change the system records.
TEST_F(StaleFolderRemoval, AFolderGoesOnceAnHourHasPassedSinceItsLastChange) {
  const fs::path folder = left_by_update("Zolvi-0.3.0-updater-AbC123");
  auto facts = platform::entry_facts(folder.string());
  ASSERT_TRUE(facts.ok()) << facts.error();
  EXPECT_EQ(facts->type, platform::EntryType::kFolder);
  EXPECT_TRUE(facts->owned_by_user);
  const auto changed = facts->changed;
  EXPECT_EQ(changed, StaleFolderRemoval::changed(folder));
  EXPECT_LT(std::chrono::abs(system_clock::now() - changed), std::chrono::minutes(5))
      << "the time of the change";

  EXPECT_TRUE(remove(changed + kUpdaterFolderLifetime - std::chrono::milliseconds(1)).empty());
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_TRUE(remove(changed - std::chrono::hours(3)).empty()) << "a change in the future is recent";
  EXPECT_EQ(remove(changed + kUpdaterFolderLifetime), std::vector<std::string>{folder.filename().string()});
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(StaleFolderRemoval, AMissingTemporaryFolderRemovesNothing) {
  EXPECT_TRUE(
      remove_stale_updater_folders((temp_ / "missing").string(), "Zolvi", system_clock::now()).empty());
}

}  // namespace
}  // namespace zolvi::updater
