// Linux: an updater folder in a shared temporary folder such as /tmp that
// another user made is theirs, whatever its name and age.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/private_files.h"
#include "updater/stale_folders.h"
#include "updater/testing/scratch_folder.h"

namespace zolvi::updater {
namespace {

namespace fs = std::filesystem;

TEST(StaleFolderOwner, AnotherUsersUpdaterFolderStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  testing::ScratchFolder scratch;
  const fs::path temp = scratch.make_folder("temp");
  const fs::path theirs = temp / "Zolvi-0.3.0-updater-Theirs";
  const fs::path mine = temp / "Zolvi-0.3.0-updater-MyOwn1";
  for (const fs::path& folder : {theirs, mine}) {
    fs::create_directory(folder);
    std::ofstream(folder / "Zolvi-0.3.0-installer.exe") << "MZ";
  }
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);

  auto facts = platform::entry_facts(theirs.string());
  ASSERT_TRUE(facts.ok()) << facts.error();
  EXPECT_FALSE(facts->owned_by_user);
  const auto later = std::chrono::system_clock::now() + std::chrono::hours(2);
  EXPECT_EQ(remove_stale_updater_folders(temp.string(), "Zolvi", later),
            std::vector<std::string>{mine.filename()});
  EXPECT_TRUE(fs::exists(theirs / "Zolvi-0.3.0-installer.exe"));
}

}  // namespace
}  // namespace zolvi::updater
