#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "platform/temp_folder.h"
#include "platform/windows/testing/scratch_folder.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {
namespace {

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tmp = std::getenv("TMP")) saved_ = tmp;
  }
  void TearDown() override { _putenv_s("TMP", saved_.c_str()); }
  std::string saved_;
};

TEST_F(TempFolder, IsTheFolderTheUsersEnvironmentNamesWithItsBackslash) {
  testing::ScratchFolder scratch;
  const std::string folder = scratch.folder();
  _putenv_s("TMP", folder.c_str());
  auto temp = temp_folder();
  ASSERT_TRUE(temp.ok()) << temp.error();
  EXPECT_EQ(*temp, folder + "\\");
}

TEST_F(TempFolder, IsWhatGetTempPathReports) {
  wchar_t expected[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, expected);
  auto temp = temp_folder();
  ASSERT_TRUE(temp.ok()) << temp.error();
  EXPECT_EQ(*temp, to_utf8(std::wstring_view(expected, length)));
  EXPECT_EQ(temp->back(), '\\');
}

}  // namespace
}  // namespace zolvi::platform
