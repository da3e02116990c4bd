#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/private_files.h"

namespace zolvi::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t mode_of(const fs::path& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class PrivateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zolvi-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string at(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
};

TEST(JoinPath, AddsOneSeparator) {
  const struct {
    std::string folder, name, expected;
  } cases[] = {
      {"/tmp", "x", "/tmp/x"}, {"/tmp/", "x", "/tmp/x"},  {"/", "x", "/x"},
      {"", "x", "x"},          {"a b", "c d", "a b/c d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(join_path(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

TEST_F(PrivateFiles, CreatesAFolderOnlyItsOwnerMayEnter) {
  auto created = create_private_folder(at("new"));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(*created, FolderCreation::kCreated);
  EXPECT_EQ(mode_of(root_ / "new"), 0700u);
}

TEST_F(PrivateFiles, TellsWhenTheFolderNameIsTaken) {
  fs::create_directory(root_ / "folder");
  std::ofstream(root_ / "file") << "x";
  fs::create_symlink("/nowhere", root_ / "dangling");
  for (const char* name : {"folder", "file", "dangling"}) {
    auto created = create_private_folder(at(name));
    ASSERT_TRUE(created.ok()) << name << ": " << created.error();
    EXPECT_EQ(*created, FolderCreation::kAlreadyExists) << name;
  }
  EXPECT_FALSE(fs::exists("/nowhere"));
}

TEST_F(PrivateFiles, FolderFailuresNameThePath) {
  auto created = create_private_folder(at("missing/new"));
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "No such file or directory (os error 2) at path \"" + at("missing/new") + "\"");

  auto quoted = create_private_folder(at("no\\such\"folder/new"));
  ASSERT_FALSE(quoted.ok());
  EXPECT_EQ(quoted.error(), "No such file or directory (os error 2) at path \"" + root_.string() +
                                "/no\\\\such\\\"folder/new\"");
}

TEST_F(PrivateFiles, WritesANewFileOnlyItsOwnerMayRead) {
  Status written = write_new_file(at("f.exe"), bytes("MZ content"));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(root_ / "f.exe"), "MZ content");
  EXPECT_EQ(mode_of(root_ / "f.exe"), 0600u);
}

TEST_F(PrivateFiles, NeverOpensWhatExists) {
  std::ofstream(root_ / "target") << "keep";
  fs::create_symlink(root_ / "target", root_ / "link");
  fs::create_symlink(root_ / "absent", root_ / "dangling");
  const struct { std::string name; } cases[] = {{"target"}, {"link"}, {"dangling"}};
  for (const auto& c : cases) {
    Status written = write_new_file(at(c.name), bytes("new"));
    ASSERT_FALSE(written.ok()) << c.name;
    EXPECT_EQ(written.error(), "File exists (os error 17) at path \"" + at(c.name) + "\"") << c.name;
  }
  EXPECT_EQ(read_file(root_ / "target"), "keep");
  EXPECT_FALSE(fs::exists(root_ / "absent"));
  EXPECT_TRUE(fs::is_symlink(root_ / "dangling"));
}

TEST_F(PrivateFiles, AnUnfinishedFileIsRemoved) {
  {
    auto file = NewFile::create(at("partial"));
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE((*file)->write(bytes("half")).ok());
    EXPECT_TRUE(fs::exists(root_ / "partial"));
  }
  EXPECT_FALSE(fs::exists(root_ / "partial"));

  auto file = NewFile::create(at("whole"));
  ASSERT_TRUE(file.ok()) << file.error();
  ASSERT_TRUE((*file)->write(bytes("one ")).ok());
  ASSERT_TRUE((*file)->write(bytes("two")).ok());
  ASSERT_TRUE((*file)->finish().ok());
  file = make_error("dropped");
  EXPECT_EQ(read_file(root_ / "whole"), "one two");
}

TEST_F(PrivateFiles, ListsTheTopLevelInNtfsOrderWithEachType) {
  for (const char* name : {"b.exe", "_x.exe", "A.msi", "a.exe"}) std::ofstream(root_ / name) << name;
  fs::create_directory(root_ / "dir.exe");
  std::ofstream(root_ / "dir.exe" / "inner.exe") << "x";
  fs::create_symlink(root_ / "b.exe", root_ / "C.exe");
  ASSERT_EQ(mkfifo((root_ / "pipe.exe").c_str(), 0600), 0);

  auto listing = list_folder(root_.string());
  ASSERT_TRUE(listing.ok()) << listing.error();
  const struct {
    std::string name;
    EntryType type;
  } expected[] = {
      {"a.exe", EntryType::kRegularFile},  {"A.msi", EntryType::kRegularFile},
      {"b.exe", EntryType::kRegularFile},  {"C.exe", EntryType::kOther},
      {"dir.exe", EntryType::kFolder},     {"pipe.exe", EntryType::kOther},
      {"_x.exe", EntryType::kRegularFile},
  };
  ASSERT_EQ(listing->size(), std::size(expected));
  for (std::size_t i = 0; i < listing->size(); ++i) {
    EXPECT_EQ((*listing)[i].name, expected[i].name) << "position " << i;
    EXPECT_EQ((*listing)[i].type, expected[i].type) << "entry " << expected[i].name;
  }

  // A filter sees each entry with its type and holds only what it keeps.
  std::vector<std::string> seen;
  auto kept = list_folder(root_.string(), [&seen](std::string_view name, EntryType type) {
    seen.emplace_back(name);
    return type != EntryType::kOther && name != "b.exe";
  });
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(seen.size(), std::size(expected));
  std::vector<std::string> kept_names;
  for (const FolderEntry& entry : *kept) kept_names.push_back(entry.name);
  EXPECT_EQ(kept_names, (std::vector<std::string>{"a.exe", "A.msi", "dir.exe", "_x.exe"}));
}

// A link given as the folder itself is refused and its target kept.
TEST_F(PrivateFiles, ALinkIsNoFolderToRemove) {
  fs::create_directory(root_ / "target");
  std::ofstream(root_ / "target" / "keep.txt") << "kept";
  fs::create_directory_symlink(root_ / "target", root_ / "link");
  auto facts = entry_facts(at("link"));
  ASSERT_TRUE(facts.ok()) << facts.error();
  EXPECT_EQ(facts->type, EntryType::kOther);
  EXPECT_FALSE(remove_folder_tree(at("link")).ok());
  EXPECT_TRUE(fs::exists(root_ / "target" / "keep.txt"));
}

TEST_F(PrivateFiles, ListingFailuresGiveTheSystemsTextAlone) {
  auto missing = list_folder(at("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  std::ofstream(root_ / "file") << "x";
  auto file = list_folder(at("file"));
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace zolvi::platform
