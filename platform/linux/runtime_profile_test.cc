#include "platform/linux/runtime_profile.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <gtest/gtest.h>

namespace zolvi::platform {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class RuntimeProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zolvi-runtime-profile-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST_F(RuntimeProfile, MakeFoldersMakesEachMissingFolderPrivateAndLeavesTheOthers) {
  fs::create_directories(root_ / "home");
  fs::permissions(root_ / "home", fs::perms(0755));
  const fs::path profile = root_ / "home" / ".local" / "share" / "al.zolvi.app";
  ASSERT_TRUE(make_folders(profile.string()).ok());
  EXPECT_TRUE(fs::is_directory(profile));
  for (const fs::path& made : {root_ / "home" / ".local", root_ / "home" / ".local" / "share", profile})
    EXPECT_EQ(mode_of(made), 0700u) << made;
  EXPECT_EQ(mode_of(root_ / "home"), 0755u);
  // Again, and with a trailing separator: nothing to do.
  EXPECT_TRUE(make_folders(profile.string()).ok());
  EXPECT_TRUE(make_folders(profile.string() + "/").ok());
}

TEST_F(RuntimeProfile, MakeFoldersFailsWithThePathWhereAFileStands) {
  write_file(root_ / "file", "x");
  const std::string below = (root_ / "file" / "profile").string();
  auto made = make_folders(below);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "Not a directory (os error 20) at path \"" + below + "\"");
  auto itself = make_folders((root_ / "file").string());
  ASSERT_FALSE(itself.ok());
  EXPECT_EQ(itself.error(), "Not a directory (os error 20) at path \"" + (root_ / "file").string() + "\"");
}

TEST_F(RuntimeProfile, PasswordSavingIsTurnedOffAndEveryOtherPreferenceKept) {
  const json off = {{"credentials_enable_service", false}, {"profile", {{"password_manager_enabled", false}}}};
  const struct {
    const char* name;
    std::optional<std::string> before;  // none: no file
    json expected;
  } cases[] = {
      {"no file", std::nullopt, off},
      {"an empty file", "", off},
      {"the runtime's own",
       R"({"autofill":{"profile_enabled":true},"browser":{"window_placement":{"left":10,"top":20}},)"
       R"("credentials_enable_service":true,"profile":{"exit_type":"Normal","name":"Përdorues",)"
       R"("password_manager_enabled":true},"zoom":1.25,"counts":[1,2,3],"big":"13350000000000000"})",
       {{"autofill", {{"profile_enabled", true}}},
        {"browser", {{"window_placement", {{"left", 10}, {"top", 20}}}}},
        {"credentials_enable_service", false},
        {"profile", {{"exit_type", "Normal"}, {"name", "Përdorues"}, {"password_manager_enabled", false}}},
        {"zoom", 1.25},
        {"counts", {1, 2, 3}},
        {"big", "13350000000000000"}}},
      {"neither set", R"({"intl":{"accept_languages":"sq,en"}})",
       {{"intl", {{"accept_languages", "sq,en"}}},
        {"credentials_enable_service", false},
        {"profile", {{"password_manager_enabled", false}}}}},
      {"a value of another type", R"({"credentials_enable_service":"no","profile":7})", off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root_ / c.name;
    if (c.before) write_file(folder / "Default" / "Preferences", *c.before);
    ASSERT_TRUE(turn_off_password_saving(folder.string(), kDefaultProfileName).ok());
    const fs::path written = folder / "Default" / "Preferences";
    EXPECT_EQ(json::parse(read_file(written)), c.expected);
    EXPECT_EQ(mode_of(written), 0600u);
    EXPECT_FALSE(fs::exists(folder / "Default" / "Preferences.bad"));
    // Only the file itself is left in the profile's folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "Default"), fs::directory_iterator()), 1);
  }
}

TEST_F(RuntimeProfile, AFileThatSaysSoAlreadyIsLeftUntouched) {
  const fs::path file = root_ / "Work" / "Preferences";
  const std::string text = R"({"credentials_enable_service":false,"profile":{"password_manager_enabled":false}})";
  write_file(file, text);
  struct stat before {};
  stat(file.c_str(), &before);
  ASSERT_TRUE(turn_off_password_saving(root_.string(), "Work").ok());
  struct stat after {};
  stat(file.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(file), text);
}

TEST_F(RuntimeProfile, AFileThatIsNoJsonObjectIsKeptAsBadAndANewOneWritten) {
  for (const std::string& unreadable : {std::string("{\"profile\": {"), std::string("[1, 2]"),
                                        std::string("\xff\xfe{}"), std::string("true")}) {
    SCOPED_TRACE(unreadable);
    const fs::path profile = root_ / "Default";
    write_file(profile / "Preferences", unreadable);
    ASSERT_TRUE(turn_off_password_saving(root_.string(), kDefaultProfileName).ok());
    EXPECT_EQ(read_file(profile / "Preferences.bad"), unreadable);
    EXPECT_EQ(json::parse(read_file(profile / "Preferences")),
              json({{"credentials_enable_service", false}, {"profile", {{"password_manager_enabled", false}}}}));
  }
}

TEST_F(RuntimeProfile, AProfileThatCannotBeMadeFailsWithItsPath) {
  write_file(root_ / "Default", "a file where the profile's folder goes");
  auto turned = turn_off_password_saving(root_.string(), kDefaultProfileName);
  ASSERT_FALSE(turned.ok());
  EXPECT_EQ(turned.error(), "Not a directory (os error 20) at path \"" + (root_ / "Default").string() + "\"");
}

}  // namespace
}  // namespace zolvi::platform
