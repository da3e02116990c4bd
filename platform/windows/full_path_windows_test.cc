#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "platform/full_path.h"
#include "platform/windows/testing/scratch_folder.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {
namespace {

std::string current_folder() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  return to_utf8(std::wstring_view(buffer, length));
}

TEST(FullPath, ResolvesAsWindowsDoes) {
  std::string here = current_folder();
  if (here.back() != '\\') here += '\\';
  const struct {
    std::string path, expected;
  } cases[] = {
      {"C:\\x\\..\\y", "C:\\y"},          {"C:/a/b", "C:\\a\\b"},
      {"C:\\a\\.\\b\\", "C:\\a\\b\\"},    {"file.txt", here + "file.txt"},
      {"sub\\..\\other", here + "other"},
  };
  for (const auto& c : cases) {
    auto full = full_path(c.path);
    ASSERT_TRUE(full.ok()) << c.path << ": " << full.error();
    EXPECT_EQ(*full, c.expected) << c.path;
  }
}

TEST(FullPath, TellsFilesFromFoldersAndMissingPaths) {
  testing::ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  std::ofstream(scratch.path() / L"file.txt") << "x";
  const std::string file = scratch.at(L"file.txt");
  const std::string folder = scratch.folder();
  const std::string missing = scratch.at(L"missing.txt");
  EXPECT_TRUE(path_exists(file));
  EXPECT_FALSE(is_folder(file));
  EXPECT_TRUE(path_exists(folder));
  EXPECT_TRUE(is_folder(folder));
  EXPECT_FALSE(path_exists(missing));
  EXPECT_FALSE(is_folder(missing));
}

}  // namespace
}  // namespace zolvi::platform
