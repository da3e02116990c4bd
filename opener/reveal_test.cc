#include "opener/reveal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "opener/testing/recording_handlers.h"
#include "opener/testing/session_bus.h"
#include "opener/testing/test_environment.h"

namespace zolvi::opener {
namespace {

using testing::RecordingHandlers;
using testing::ScopedEnvironment;
using testing::StandInAnswer;
using testing::StandInFileManager;
using testing::TestFolder;
using testing::TestSessionBus;
using Calls = std::vector<std::vector<std::string>>;

// The opener's own wording followed by the system's text for ENOENT, error 2. It is compared in
// full, so a change of wording has to be made here as well.
constexpr char kNoHandler[] = "cannot start the default handler: No such file or directory (os error 2)";

// The temporary stream is closed at the end of the statement, so the file is complete when the
// call under test looks for it. The parent folder must exist already, as a stream creates none.
void make_file(const std::string& path) { std::ofstream(path) << "x"; }

// `text` with NULs shown, for failure messages.
std::string printable(const std::string& text) {
  std::string out;
  // Both branches build a std::string so that the conditional has one type. A NUL becomes a
  // backslash and a zero, so the three characters of "a\0b" print as four.
  for (char c : text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out;
}

// The current directory, changed for the length of a test.
class ScopedDirectory {
 public:
  // The old directory is read in the initialiser, before the body changes it. The current
  // directory belongs to the whole process, so this affects every thread.
  explicit ScopedDirectory(const std::string& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  // Also runs when an ASSERT leaves the test early, so the next test starts from the usual
  // directory.
  ~ScopedDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

struct RevealCase {
  std::vector<std::string> paths;
  std::string expected;
};

TEST(RevealTest, BadPathsStopEverythingWithTheirText) {
  TestFolder folder;
  ASSERT_FALSE(folder.path().empty());
  make_file(folder / "here.txt");
  // The link itself exists but its target is never made. The row for it expects "path doesn't
  // exist", so the check has to follow links.
  std::filesystem::create_symlink(folder / "gone", folder / "dangling");
  // Nothing can be shown or opened here: any attempt would fail with another
  // text than the one expected.
  RecordingHandlers no_handlers({});
  ASSERT_TRUE(no_handlers.ready());
  // No socket exists at this address, which keeps the test away from the file manager of the
  // desktop it runs on.
  ScopedEnvironment no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus"));

  const std::string nul_text = "strings passed to WinAPI cannot contain NULs";
  // Texts with a NUL are given a length, since a plain literal would end at the first one.
  // "here.txt/" counts as missing because a file cannot be entered like a folder, and "/tmp/.." is
  // a root only once it has been made absolute.
  const RevealCase cases[] = {
      {{""}, "cannot make an empty path absolute"},
      {{std::string("a\0b", 3)}, nul_text},
      {{std::string("\0", 1)}, nul_text},
      {{folder / std::string("here.txt\0", 9)}, nul_text},
      {{folder / "missing.txt"}, "path doesn't exist"},
      {{folder / "dangling"}, "path doesn't exist"},
      {{folder / "here.txt/"}, "path doesn't exist"},
      {{"/"}, "Path doesn't have a parent: /"},
      {{"/tmp/.."}, "Path doesn't have a parent: /"},
      {{"//"}, "Path doesn't have a parent: /"},
      // The first bad path decides, and every path is checked before any is
      // grouped by its folder.
      {{folder / "here.txt", ""}, "cannot make an empty path absolute"},
      {{"", std::string("\0", 1)}, "cannot make an empty path absolute"},
      {{"/", ""}, "cannot make an empty path absolute"},
      {{"/", folder / "missing.txt"}, "path doesn't exist"},
      {{folder / "here.txt", "/"}, "Path doesn't have a parent: /"},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const RevealCase& c = cases[row];
    Status status = reveal_in_folder(c.paths);
    std::string paths;
    for (const std::string& path : c.paths) paths += " \"" + printable(path) + "\"";
    // Fatal, because after a success there is no error text to compare.
    ASSERT_FALSE(status.ok()) << "row " << row << ":" << paths;
    EXPECT_EQ(status.error(), c.expected) << "row " << row << ":" << paths;
  }
}

TEST(RevealTest, EmptyListSucceedsAndDoesNothing) {
  TestFolder folder;
  RecordingHandlers no_handlers({});
  ScopedEnvironment no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus"));
  // With neither a bus nor a handler any attempt would fail, so success means that none was made.
  EXPECT_TRUE(reveal_in_folder({}).ok());
}

// With the file manager service on the bus and no handler on PATH, a
// fallback to opening the folder would fail the call: success means the
// items were shown and nothing else happened.
class RevealOnBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    auto bus = TestSessionBus::start();
    ASSERT_TRUE(bus.ok()) << bus.error();
    bus_ = std::move(*bus);
    auto manager = StandInFileManager::start(StandInAnswer::kShow);
    ASSERT_TRUE(manager.ok()) << manager.error();
    manager_ = std::move(*manager);
    ASSERT_TRUE(no_handlers_.ready());
  }

  std::string uri(const std::string& escaped_name) const {
    return "file://" + folder_.path() + "/" + escaped_name;
  }

  TestFolder folder_;
  std::unique_ptr<TestSessionBus> bus_;
  std::unique_ptr<StandInFileManager> manager_;
  RecordingHandlers no_handlers_{{}};
};

TEST_F(RevealOnBusTest, TwoFilesOfOneFolderMakeOneCallSelectingBoth) {
  make_file(folder_ / "a b%.txt");
  make_file(folder_ / "ü#?.txt");
  const std::vector<std::string> paths = {folder_ / "a b%.txt", folder_ / "ü#?.txt"};
  Status status = reveal_in_folder(paths);
  ASSERT_TRUE(status.ok()) << status.error();
  // URIs carry the UTF-8 bytes percent-encoded: the space becomes %20, "%" becomes %25, "ü" is the
  // two bytes %C3%BC, "#" is %23 and "?" is %3F. Left as they are, "#" and "?" would end the path
  // part of the URI.
  EXPECT_EQ(manager_->calls(), (Calls{{"ShowItems", uri("a%20b%25.txt"), uri("%C3%BC%23%3F.txt"), ""}}));
}

TEST_F(RevealOnBusTest, FilesInTwoFoldersMakeOneCallPerFolder) {
  std::filesystem::create_directories(folder_ / "one");
  std::filesystem::create_directories(folder_ / "two/inner");
  make_file(folder_ / "one/x.txt");
  make_file(folder_ / "one/z.txt");
  make_file(folder_ / "two/y.txt");
  // The folders alternate, so grouping only neighbouring paths would give four calls instead of
  // two. "two/inner" is a folder itself but is selected within its parent "two", not opened.
  const std::vector<std::string> paths = {folder_ / "one/x.txt", folder_ / "two/y.txt", folder_ / "one/z.txt",
                                          folder_ / "two/inner"};
  Status status = reveal_in_folder(paths);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(manager_->calls(), (Calls{{"ShowItems", uri("one/x.txt"), uri("one/z.txt"), ""},
                                      {"ShowItems", uri("two/y.txt"), uri("two/inner"), ""}}));
}

TEST_F(RevealOnBusTest, RelativePathsResolveAgainstTheCurrentDirectory) {
  std::filesystem::create_directories(folder_ / "sub");
  make_file(folder_ / "x.txt");
  make_file(folder_ / "y.txt");
  ScopedDirectory in_folder(folder_.path());
  // "./sub/../y.txt" reduces to "y.txt". "sub/" keeps its slash in the URI, yet the slash makes no
  // further level when the parent is sought, so all three share one folder and one call.
  const std::vector<std::string> paths = {"x.txt", "./sub/../y.txt", "sub/"};
  Status status = reveal_in_folder(paths);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(manager_->calls(), (Calls{{"ShowItems", uri("x.txt"), uri("y.txt"), uri("sub/"), ""}}));
}

TEST(RevealTest, RefusalOfTheFileManagerIsIgnored) {
  TestFolder folder;
  make_file(folder / "a.txt");
  auto bus = TestSessionBus::start();
  ASSERT_TRUE(bus.ok()) << bus.error();
  // A refusal is a different outcome from kNotFound, and only kNotFound leads to opening the
  // folder.
  auto manager = StandInFileManager::start(StandInAnswer::kRefuse);
  ASSERT_TRUE(manager.ok()) << manager.error();
  RecordingHandlers no_handlers({});  // opening the folder instead would fail
  const std::vector<std::string> paths = {folder / "a.txt"};
  Status status = reveal_in_folder(paths);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ((*manager)->calls(), (Calls{{"ShowItems", "file://" + (folder / "a.txt"), ""}}));
}

struct FallbackCase {
  const char* name;
  bool bus;  // a bus without the service, or no bus at all
};

TEST(RevealTest, WithoutAFileManagerEachFolderOpensWithTheDefaultHandler) {
  for (const FallbackCase& c :
       {FallbackCase{"bus without the service", true}, FallbackCase{"no session bus", false}}) {
    TestFolder folder;
    std::filesystem::create_directories(folder / "one");
    std::filesystem::create_directories(folder / "two");
    make_file(folder / "one/a.txt");
    make_file(folder / "one/b.txt");
    std::unique_ptr<TestSessionBus> bus;
    // Optional, so that the variable is changed in one of the two cases only and stays changed
    // until the end of that round.
    std::optional<ScopedEnvironment> no_bus;
    if (c.bus) {
      auto started = TestSessionBus::start();
      ASSERT_TRUE(started.ok()) << started.error();
      bus = std::move(*started);
    } else {
      no_bus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus"));
    }
    RecordingHandlers handlers({"xdg-open"});
    ASSERT_TRUE(handlers.ready());
    // Two groups result: "one" with its two files, and the test folder itself, which holds "two".
    // Each folder is opened once, however many of its items were listed.
    const std::vector<std::string> paths = {folder / "one/a.txt", folder / "two", folder / "one/b.txt"};
    Status status = reveal_in_folder(paths);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.error();
    Calls calls = handlers.take_calls(2);
    // The handlers are separate processes and may record in either order. After sorting, the test
    // folder comes first, since its path is the beginning of the other.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (Calls{{"xdg-open", folder.path()}, {"xdg-open", folder / "one"}})) << c.name;
  }
}

TEST(RevealTest, FailureToOpenTheFolderIsReported) {
  TestFolder folder;
  make_file(folder / "a.txt");
  // A bus without a file manager makes the reveal fall back to opening the folder, and with no
  // handler to start, that step is the one that fails.
  auto bus = TestSessionBus::start();
  ASSERT_TRUE(bus.ok()) << bus.error();
  RecordingHandlers no_handlers({});
  const std::vector<std::string> paths = {folder / "a.txt"};
  Status status = reveal_in_folder(paths);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kNoHandler);
}

}  // namespace
}  // namespace zolvi::opener
