#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/quoted_path.h"
#include "platform/private_files.h"
#include "platform/system_error.h"
#include "platform/windows/testing/scratch_folder.h"

namespace zolvi::platform {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(JoinPath, AddsOneBackslash) {
  const struct {
    std::string folder, name, expected;
  } cases[] = {
      {"C:\\Temp", "x", "C:\\Temp\\x"},
      {"C:\\Temp\\", "x", "C:\\Temp\\x"},
      {"C:/Temp/", "x", "C:/Temp/x"},
      {"", "x", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(join_path(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

TEST(PrivateFiles, CreatesAFolderOnceAndLeavesAnExistingOneAlone) {
  testing::ScratchFolder scratch;
  const std::string folder = scratch.at(L"Zolvi-0.3.0-updater-abcDEF");
  auto created = create_private_folder(folder);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(*created, FolderCreation::kCreated);
  auto again = create_private_folder(folder);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, FolderCreation::kAlreadyExists);
}

TEST(PrivateFiles, FailsWithTheSystemsTextAndThePath) {
  testing::ScratchFolder scratch;
  const std::string folder = scratch.at(L"missing\\inner");
  auto created = create_private_folder(folder);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), system_error_text(ERROR_PATH_NOT_FOUND) + " at path " + quote_path(folder));
}

TEST(PrivateFiles, WritesANewFileAndNeverOpensAnExistingOne) {
  testing::ScratchFolder scratch;
  const std::string path = scratch.at(L"Zolvi-0.3.0-installer.exe");
  ASSERT_TRUE(write_new_file(path, bytes("MZ installer")).ok());
  EXPECT_EQ(read_file(scratch.path() / L"Zolvi-0.3.0-installer.exe"), "MZ installer");

  Status again = write_new_file(path, bytes("other"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), system_error_text(ERROR_FILE_EXISTS) + " at path " + quote_path(path));
  EXPECT_EQ(read_file(scratch.path() / L"Zolvi-0.3.0-installer.exe"), "MZ installer");
}

TEST(PrivateFiles, RemovesAFileThatWasNotFinished) {
  testing::ScratchFolder scratch;
  const std::string path = scratch.at(L"partial.msi");
  {
    auto file = NewFile::create(path);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE((*file)->write(bytes("half")).ok());
  }
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / L"partial.msi"));
}

TEST(PrivateFiles, ListsTheTopLevelWithEachEntrysType) {
  testing::ScratchFolder scratch;
  std::ofstream(scratch.path() / L"setup.exe") << "MZ";
  std::filesystem::create_directory(scratch.path() / L"nested");
  std::ofstream(scratch.path() / L"nested" / L"inner.msi") << "x";
  auto entries = list_folder(scratch.folder());
  ASSERT_TRUE(entries.ok()) << entries.error();
  std::vector<std::pair<std::string, EntryType>> seen;
  for (const FolderEntry& entry : *entries) seen.emplace_back(entry.name, entry.type);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, EntryType>>{{"nested", EntryType::kFolder},
                                                                  {"setup.exe", EntryType::kRegularFile}}));
}

TEST(PrivateFiles, ListingAMissingFolderFailsWithTheSystemsText) {
  testing::ScratchFolder scratch;
  auto entries = list_folder(scratch.at(L"missing"));
  ASSERT_FALSE(entries.ok());
  EXPECT_EQ(entries.error(), system_error_text(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace zolvi::platform
