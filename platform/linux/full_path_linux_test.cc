#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/full_path.h"

namespace zolvi::platform {
namespace {

struct FullPathCase {
  std::string path;
  std::string expected;  // "<cwd>" stands for the current directory
};

TEST(FullPathLinuxTest, ResolvesAgainstTheCurrentDirectoryByTheTextAlone) {
  const std::string cwd = std::filesystem::current_path().string();
  const FullPathCase cases[] = {
      {"/", "/"},           {"//", "/"},        {"/a/b", "/a/b"},   {"/a//b///c", "/a/b/c"},
      {"/a/./b/.", "/a/b"}, {"/a/b/", "/a/b/"}, {"/a/b/..", "/a"},  {"/a/b/../", "/a/"},
      {"/..", "/"},         {"/../../a", "/a"}, {"/a/../..", "/"},  {"/a b/ü/c:d", "/a b/ü/c:d"},
      {".", "<cwd>"},       {"x", "<cwd>/x"},   {"x/", "<cwd>/x/"}, {"./x/./y/../z", "<cwd>/x/z"},
  };
  for (const FullPathCase& c : cases) {
    auto full = full_path(c.path);
    ASSERT_TRUE(full.ok()) << c.path << ": " << full.error();
    std::string expected = c.expected;
    if (expected.starts_with("<cwd>")) expected = (cwd == "/" ? "" : cwd) + expected.substr(5);
    if (expected.empty()) expected = "/";
    EXPECT_EQ(*full, expected) << c.path;
  }
}

TEST(FullPathLinuxTest, ExistenceFollowsLinks) {
  const std::string folder = testing::TempDir() + "full_path_linux_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/dir");
  std::filesystem::create_symlink(folder + "/dir", folder + "/to-dir");
  std::filesystem::create_symlink(folder + "/gone", folder + "/dangling");
  EXPECT_TRUE(path_exists(folder + "/dir"));
  EXPECT_TRUE(path_exists(folder + "/to-dir"));
  EXPECT_FALSE(path_exists(folder + "/dangling"));
  EXPECT_FALSE(path_exists(folder + "/missing"));
  EXPECT_TRUE(is_folder(folder + "/to-dir"));
  EXPECT_FALSE(is_folder(folder + "/dangling"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zolvi::platform
