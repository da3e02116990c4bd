/*
 * Runs the runtime search on a fresh folder tree for each test, filled with small scripts under
 * browser names, and compares the result with the path the helper returned. Folder and path list
 * are passed in directly, so the machine's own browsers play no part.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/linux/runtime_search.h"

namespace zolvi::platform {
namespace {

namespace fs = std::filesystem;

// A scratch folder tree with fake browser programs in it.
class RuntimeSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable and root_ is set only
    // afterwards.
    char pattern[] = "/tmp/zolvi-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string folder(const std::string& name) {
    fs::create_directories(root_ / name);
    return (root_ / name).string();
  }
  std::string program(const std::string& dir, const std::string& name, mode_t mode = 0755) {
    fs::path path = fs::path(folder(dir)) / name;
    // The temporary stream closes at the end of this statement, so the file exists when chmod sets
    // its mode regardless of the umask.
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), mode);
    return path.string();
  }

  fs::path root_;
};

TEST_F(RuntimeSearch, FindsTheFirstNameInTheFirstFolderOnPath) {
  std::string empty = folder("empty");
  std::string edge = program("a", "microsoft-edge");
  program("b", "chromium");
  // Made after Edge in the same folder yet expected to win: the order of names decides, not the
  // order of creation.
  std::string chrome = program("a", "google-chrome");
  std::string path = empty + ":" + (root_ / "a").string() + ":" + (root_ / "b").string();
  EXPECT_EQ(search_runtime_executable(std::nullopt, path), chrome);
  (void)edge;
}

TEST_F(RuntimeSearch, SkipsFilesThatAreNotExecutableAndFolders) {
  program("a", "chromium", 0644);
  // Folders usually carry execute bits too, so a check of permissions alone would accept this one.
  fs::create_directories(root_ / "a" / "chromium-browser");
  std::string later = program("b", "chromium");
  std::string path = (root_ / "a").string() + ":" + (root_ / "b").string();
  EXPECT_EQ(search_runtime_executable(std::nullopt, path), later);
}

TEST_F(RuntimeSearch, ANamedBrowserFolderIsTheOnlyPlaceLookedAt) {
  std::string on_path = program("path", "chromium");
  std::string empty = folder("empty");
  std::string named = program("named", "microsoft-edge-stable");
  std::string path = (root_ / "path").string();
  EXPECT_EQ(search_runtime_executable(empty, path), std::nullopt);
  EXPECT_EQ(search_runtime_executable(std::string_view(""), path), std::nullopt);
  EXPECT_EQ(search_runtime_executable((root_ / "named").string(), path), named);
  EXPECT_EQ(search_runtime_executable(std::nullopt, path), on_path);
}

TEST_F(RuntimeSearch, RelativeAndEmptyPathEntriesAreIgnored) {
  program("rel", "chromium");
  fs::path old = fs::current_path();
  // From here "rel" does lead to a chromium program, so following relative entries would give a
  // result.
  fs::current_path(root_);
  auto found = search_runtime_executable(std::nullopt, ":rel:.");
  fs::current_path(old);
  EXPECT_EQ(found, std::nullopt);
}

}  // namespace
}  // namespace zolvi::platform
