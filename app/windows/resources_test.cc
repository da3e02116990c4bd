// Reads zolvi.exe's resources the way Windows does, from the built file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/executable_path.h"

namespace zolvi::app {
namespace {

// zolvi.exe, found from this test's own folder (ZOLVI_EXE_FROM_TEST is the
// relative path the build worked out).
std::wstring zolvi_exe() {
  auto self = platform::current_executable_path();
  if (!self) return {};
  // Adding 1 keeps the backslash, so the relative path can follow directly.
  std::string path = self->substr(0, self->find_last_of('\\') + 1) + ZOLVI_EXE_FROM_TEST;
  return std::wstring(path.begin(), path.end());
}

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading as data maps the file for resource lookups without running its code or loading the
    // libraries it imports.
    module_ = LoadLibraryExW(zolvi_exe().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot load zolvi.exe as data: " << GetLastError();
  }
  // GoogleTest calls this even when the assertion in SetUp failed, so the handle may still be
  // null.
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // Copies the resource's bytes, because the locked pointer belongs to the module and ends with
  // it. A resource that is not found gives an empty string, which the callers' size and content
  // checks then report.
  std::string resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return std::string(data, SizeofResource(module_, found));
  }
  HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
// One directory entry as stored in the file, 14 bytes long. Without the 2-byte packing the
// compiler would pad it to 16, and the entries after the first would be read from wrong offsets.
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(Resources, IconGroup32512HoldsSixPngImagesInOrder) {
  const std::string group = resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(32512));
  ASSERT_GE(group.size(), 6u);
  // The 6-byte header is three WORDs, and the image count is the third.
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 6);
  // Six entries make 6 + 6 * 14 = 90 bytes.
  ASSERT_EQ(group.size(), 6u + count * sizeof(GroupIconEntry));
  const unsigned expected[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < count; ++i) {
    GroupIconEntry entry;
    // Copied out because an entry's offset, 6 for the first and 20 for the second, need not suit
    // the struct's alignment in the buffer.
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    // The width is a single byte, so 256 does not fit and is stored as 0.
    EXPECT_EQ(entry.width == 0 ? 256u : entry.width, expected[i]);
    EXPECT_EQ(entry.bits, 32);
    // The group holds only descriptions; the pixels are in a separate icon resource that the entry
    // names by id.
    const std::string image = resource(MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(entry.id));
    ASSERT_EQ(image.size(), entry.bytes);
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "image " << i << " is PNG";
  }
}

TEST_F(Resources, TheManifestAsksForCommonControls6AndNothingElse) {
  const std::string manifest = resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1));
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("processorArchitecture=\"*\""), std::string::npos);
  EXPECT_NE(manifest.find("language=\"*\""), std::string::npos);
  // Equal first and last positions mean the tag does not occur twice.
  EXPECT_EQ(manifest.find("<dependency>"), manifest.rfind("<dependency>")) << "one dependency";
  EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
  EXPECT_EQ(manifest.find("application"), std::string::npos);
}

// Checks both forms of the version data: the fixed binary block and the string table.
TEST(VersionInformation, IsZolvi020InTheNeutralUnicodeTable) {
  const std::wstring path = zolvi_exe();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The returned pointers point into `info`, which must outlive them.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The major number is in the high word and the minor in the low one, so MAKELONG(2, 0) reads as
  // 0.2.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(2, 0));
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(2, 0));
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes here: one pair of WORDs, language 0 (neutral) and code page 0x04b0
  // (1200, Unicode).
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0000);
  EXPECT_EQ(translation[1], 0x04b0);

  const struct {
    const wchar_t* name;
    std::wstring expected;
  } strings[] = {
      {L"CompanyName", L"Zolvi"}, {L"FileDescription", L"Zolvi"}, {L"ProductName", L"Zolvi"},
      {L"FileVersion", L"0.2.0"}, {L"ProductVersion", L"0.2.0"},
  };
  for (const auto& s : strings) {
    wchar_t* value = nullptr;
    // The table's name is that same pair written as eight hex digits.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\000004b0\\") + s.name;
    ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
        << s.name;
    EXPECT_EQ(std::wstring(value), s.expected);
  }
  wchar_t* copyright = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\000004b0\\LegalCopyright",
                             reinterpret_cast<void**>(&copyright), &length));
  EXPECT_NE(std::wstring(copyright).find(L"Zolvi"), std::wstring::npos);
}

}  // namespace
}  // namespace zolvi::app
