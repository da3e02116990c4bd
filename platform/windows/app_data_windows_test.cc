/*
 * Checks where the web view's user data goes with and without WEBVIEW2_USER_DATA_FOLDER. Each test
 * sets the variable itself and the fixture clears it afterwards, so no value reaches the next
 * test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "platform/app_data.h"
#include "platform/full_path.h"

namespace zolvi::platform {
namespace {

class UserDataFolder : public ::testing::Test {
 protected:
  void TearDown() override { _putenv_s("WEBVIEW2_USER_DATA_FOLDER", ""); }
};

TEST_F(UserDataFolder, IsTheIdentifierInTheLocalApplicationDataFolder) {
  // An empty value removes the variable; one inherited from the caller's environment would
  // otherwise win over the known folder.
  _putenv_s("WEBVIEW2_USER_DATA_FOLDER", "");
  auto base = local_app_data_folder();
  ASSERT_TRUE(base.ok()) << base.error();
  EXPECT_TRUE(is_folder(*base)) << *base;
  EXPECT_EQ(base->substr(1, 2), ":\\") << *base;
  auto folder = web_view_user_data_folder("al.zolvi.app");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, *base + "\\al.zolvi.app");
}

TEST_F(UserDataFolder, IsTheOneTheEnvironmentNamesWhenSet) {
  _putenv_s("WEBVIEW2_USER_DATA_FOLDER", "D:\\profiles\\zolvi");
  auto folder = web_view_user_data_folder("al.zolvi.app");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, "D:\\profiles\\zolvi");
}

}  // namespace
}  // namespace zolvi::platform
