// The uninstall entry's version put right, in the user's registry under a
// name of the test's own, removed afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/uninstall_entry.h"
#include "platform/windows/utf16.h"

namespace zolvi::platform {
namespace {

constexpr std::string_view kId = "al.zolvi.uninstall-entry-test";
const std::wstring kKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\al.zolvi.uninstall-entry-test";

class UninstallEntry : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey.c_str()); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey.c_str()); }

  static void write(const wchar_t* name, std::wstring_view value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::wstring text(value);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

  static std::string version() {
    wchar_t value[64] = {};
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kKey.c_str(), L"DisplayVersion", RRF_RT_REG_SZ, nullptr, value,
                     &bytes) != ERROR_SUCCESS)
      return "(none)";
    return to_utf8(value);
  }

  static std::string describe(const Result<EntryCorrection>& outcome) {
    if (!outcome) return outcome.error();
    return *outcome == EntryCorrection::kCorrected ? "corrected" : "left";
  }
};

TEST_F(UninstallEntry, TheEntryOfThisInstallGetsTheRunningVersion) {
  write(L"InstallLocation", L"C:\\Users\\u\\AppData\\Local\\Programs\\Zolvi");
  write(L"DisplayVersion", L"0.2.0");
  struct {
    const char* name;
    const char* executable;
    const char* version;
    const char* expected;
    const char* after;
  } cases[] = {
      {"another install's program", "C:\\Users\\u\\AppData\\Local\\Programs\\Other\\zolvi.exe", "0.3.0",
       "left", "0.2.0"},
      {"a program in a folder below it", "C:\\Users\\u\\AppData\\Local\\Programs\\Zolvi\\x\\zolvi.exe",
       "0.3.0", "left", "0.2.0"},
      {"the entry names this version", "C:\\Users\\u\\AppData\\Local\\Programs\\Zolvi\\zolvi.exe", "0.2.0",
       "left", "0.2.0"},
      {"this install's program, the path in another case",
       "c:\\users\\U\\appdata\\local\\programs\\zolvi\\zolvi.exe", "0.3.0", "corrected", "0.3.0"},
      {"and then it names this version", "C:\\Users\\u\\AppData\\Local\\Programs\\Zolvi\\zolvi.exe", "0.3.0",
       "left", "0.3.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(correct_uninstall_entry_version(kId, c.executable, c.version)), c.expected) << c.name;
    EXPECT_EQ(version(), c.after) << c.name;
  }
}

TEST_F(UninstallEntry, ALocationEndingInABackslashIsTheSameFolder) {
  write(L"InstallLocation", L"C:\\Programs\\Zolvi\\");
  EXPECT_EQ(describe(correct_uninstall_entry_version(kId, "C:\\Programs\\Zolvi\\zolvi.exe", "0.3.0")),
            "corrected");
  EXPECT_EQ(version(), "0.3.0");
}

TEST_F(UninstallEntry, NoEntryIsMade) {
  EXPECT_EQ(describe(correct_uninstall_entry_version(kId, "C:\\Programs\\Zolvi\\zolvi.exe", "0.3.0")),
            "left");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  write(L"DisplayVersion", L"0.2.0");  // an entry without a location is no install's
  EXPECT_EQ(describe(correct_uninstall_entry_version(kId, "C:\\Programs\\Zolvi\\zolvi.exe", "0.3.0")),
            "left");
  EXPECT_EQ(version(), "0.2.0");
}

}  // namespace
}  // namespace zolvi::platform
