#include "opener/open_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "opener/scope_check.h"
#include "opener/testing/recording_handlers.h"
#include "opener/testing/session_bus.h"
#include "opener/testing/test_environment.h"

namespace zolvi::opener {
namespace {

using bridge::ProgramRule;
using bridge::Scope;
using bridge::ScopeEntry;
using bridge::ScopeTarget;
using testing::RecordingHandlers;
using testing::ScopedEnvironment;
using testing::StandInAnswer;
using testing::StandInFileManager;
using testing::TestFolder;
using testing::TestSessionBus;
using Calls = std::vector<std::vector<std::string>>;

// Expected when the scope allows an address but no default handler can be started; a refusal never
// carries this text.
constexpr char kNoHandler[] = "cannot start the default handler: No such file or directory (os error 2)";

constexpr ScopeEntry kAnyHttps[] = {{ScopeTarget::kUrl, "https://*", ProgramRule::kAny, {}}};
// Requests under these entries must name the program, so leaving it out is refused. The "tel:"
// entry allows a program that does not exist, which lets a request pass the scope and fail at the
// launch.
constexpr ScopeEntry kRecorderOnly[] = {
    {ScopeTarget::kUrl, "https://*", ProgramRule::kExactly, "recorder"},
    {ScopeTarget::kUrl, "tel:*", ProgramRule::kExactly, "no-such-program"}};
constexpr ScopeEntry kAnyPath[] = {{ScopeTarget::kPath, "*", ProgramRule::kNoneNamed, {}}};
const Scope kAnyHttpsScope{"opener", kAnyHttps, {}};
const Scope kRecorderScope{"opener", kRecorderOnly, {}};
const Scope kAnyPathScope{"opener", kAnyPath, {}};

// The spaces, quotes, backticks, "$(id)" and the invalid escape "%zz" would be split, run or
// rewritten if a shell or an address parser came between. Each must arrive as a single argument,
// byte for byte.
TEST(OpenUrlTest, AddressReachesTheDefaultHandlerUnchangedAsOneArgument) {
  const Scope* scopes[] = {&default_url_scope()};
  const std::string urls[] = {
      "https://example.com/a b/c?q=1&r=two words#frag ment",
      "http://example.com/?q=\"quoted\"&s='single'&t=`id`;$(id)|x",
      "https://example.com/%20%zz/ü",
      "mailto:someone@example.com?subject=Hello there&body=a;b",
      "tel:+1 555 0100",
      "https://-flag-like",
  };
  for (const std::string& url : urls) {
    RecordingHandlers handlers({"xdg-open"});
    ASSERT_TRUE(handlers.ready());
    Status status = open_url(scopes, url, std::nullopt);
    ASSERT_TRUE(status.ok()) << url << ": " << status.error();
    EXPECT_EQ(handlers.take_calls(1), (Calls{{"xdg-open", url}})) << url;
  }
}

// The program reads its arguments as a Windows program does (on Linux its
// parameter text is split by the same rules), so this is what it would get
// on Windows as well.
TEST(OpenUrlTest, NamedProgramGetsTheAddressAsItsOneArgument) {
  const Scope* scopes[] = {&kRecorderScope};
  // Wrapped in quotes without escaping, the second address would end at its own quote and split
  // into three arguments, with "--user-data-dir=/tmp/x" as a switch. The third puts a backslash
  // before the quote, where Windows rules make it an escape, and the fourth ends in one, which
  // would swallow a closing quote unless doubled.
  const std::string urls[] = {
      "https://example.com/a b?c=d e#f", "https://example.com/\" --user-data-dir=/tmp/x \"y",
      "https://example.com/\\\" --flag", "https://example.com/trailing\\",
      "https://example.com/\t--tab",
  };
  for (const std::string& url : urls) {
    RecordingHandlers handlers({"recorder", "xdg-open"});
    Status status = open_url(scopes, url, "recorder");
    ASSERT_TRUE(status.ok()) << url << ": " << status.error();
    EXPECT_EQ(handlers.take_calls(1), (Calls{{"recorder", url}})) << url;
  }
}

// The scope sees the name "inAppBrowser" before it is treated as the default handler, so the entry
// must allow a named program; default_url_scope refuses the same request.
TEST(OpenUrlTest, InAppBrowserOpensWithTheDefaultHandler) {
  const Scope* scopes[] = {&kAnyHttpsScope};
  RecordingHandlers handlers({"xdg-open"});  // and no program of that name
  Status status = open_url(scopes, "https://example.com/", kInAppBrowser);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(handlers.take_calls(1), (Calls{{"xdg-open", "https://example.com/"}}));
}

// Owning strings let a row hold a NUL inside its text. The lengths passed in the rows count it: 20
// + 1 + 5 = 26 for the address and 3 + 1 + 5 = 9 for the program.
struct FailureCase {
  const Scope* scope;
  std::string url;
  std::optional<std::string> program;
  std::string expected;
};

TEST(OpenUrlTest, FailuresCarryTheirText) {
  // With no handler on PATH an attempt to open would fail with kNoHandler,
  // so a refusal text also shows that nothing was started.
  RecordingHandlers no_handlers({});
  ASSERT_TRUE(no_handlers.ready());
  const FailureCase cases[] = {
      {&default_url_scope(), "ftp://example.com/", {}, "Not allowed to open url ftp://example.com/"},
      {&default_url_scope(), "HTTPS://example.com/", {}, "Not allowed to open url HTTPS://example.com/"},
      {&default_url_scope(), "https://example.com/", "firefox",
       "Not allowed to open url https://example.com/ with firefox"},
      {&default_url_scope(), "https://example.com/", "inAppBrowser",
       "Not allowed to open url https://example.com/ with inAppBrowser"},
      {&kRecorderScope, "https://example.com/", {}, "Not allowed to open url https://example.com/"},
      {&kAnyHttpsScope,
       std::string("https://example.com/\0.evil", 26),
       {},
       "strings passed to WinAPI cannot contain NULs"},
      {&kAnyHttpsScope, "https://example.com/", std::string("rec\0order", 9),
       "strings passed to WinAPI cannot contain NULs"},
      {&kAnyHttpsScope, "https://example.com/", {}, kNoHandler},
      {&kRecorderScope, "tel:+1", "no-such-program", "No such file or directory (os error 2)"},
  };
  // Several rows share an address, so the row number is what identifies a failure.
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const FailureCase& c = cases[row];
    const Scope* scopes[] = {c.scope};
    const std::optional<std::string_view> program =
        c.program ? std::optional<std::string_view>(*c.program) : std::nullopt;
    Status status = open_url(scopes, c.url, program);
    ASSERT_FALSE(status.ok()) << "row " << row;
    EXPECT_EQ(status.error(), c.expected) << "row " << row;
  }
}

// gio needs the word "open" before the address, and the address with its space still has to be one
// argument.
TEST(OpenUrlTest, GioOpensTheAddressWhenXdgOpenIsMissing) {
  const Scope* scopes[] = {&default_url_scope()};
  RecordingHandlers handlers({"gio"});
  Status status = open_url(scopes, "https://example.com/x y", std::nullopt);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(handlers.take_calls(1), (Calls{{"gio", "open", "https://example.com/x y"}}));
}

// open_path on a bus with the stand-in file manager, whose calls are
// recorded before they are answered.
class OpenPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    auto bus = TestSessionBus::start();
    ASSERT_TRUE(bus.ok()) << bus.error();
    bus_ = std::move(*bus);
    std::filesystem::create_directories(folder_ / "real folder");
    std::filesystem::create_directory_symlink(folder_ / "real folder", folder_ / "linked");
    std::ofstream(folder_ / "file.txt") << "x";
  }

  // Kept out of SetUp so that a test can also run on a bus with no file manager. The ASSERT macros
  // require a function returning void.
  void start_file_manager() {
    auto manager = StandInFileManager::start(StandInAnswer::kShow);
    ASSERT_TRUE(manager.ok()) << manager.error();
    manager_ = std::move(*manager);
  }

  Status open(const std::string& path) {
    const Scope* scopes[] = {&kAnyPathScope};
    return open_path(scopes, path, std::nullopt);
  }

  TestFolder folder_;
  // Members are destroyed in reverse order, so the file manager goes before the bus it runs on,
  // and the folder goes last.
  std::unique_ptr<TestSessionBus> bus_;
  std::unique_ptr<StandInFileManager> manager_;
};

TEST_F(OpenPathTest, FolderOpensInTheFileManager) {
  start_file_manager();
  RecordingHandlers no_handlers({});  // opening it otherwise would fail
  Status status = open(folder_ / "real folder");
  ASSERT_TRUE(status.ok()) << status.error();
  // The file manager gets a file address, not a path, with the space as "%20". The test folder's
  // own path is expected unchanged, so it must hold nothing that needs encoding.
  EXPECT_EQ(manager_->calls(), (Calls{{"ShowFolders", "file://" + folder_.path() + "/real%20folder", ""}}));
}

// A link to a folder is not treated as a folder, even with the file manager running; its empty
// call list at the end proves that neither path reached it.
TEST_F(OpenPathTest, LinkToAFolderAndFilesGoToTheDefaultHandler) {
  start_file_manager();
  for (const std::string& path : {folder_ / "linked", folder_ / "file.txt"}) {
    RecordingHandlers handlers({"xdg-open"});
    Status status = open(path);
    ASSERT_TRUE(status.ok()) << path << ": " << status.error();
    EXPECT_EQ(handlers.take_calls(1), (Calls{{"xdg-open", path}}));
  }
  EXPECT_EQ(manager_->calls(), Calls{});
}

TEST_F(OpenPathTest, FolderGoesToTheDefaultHandlerWithoutAFileManager) {
  RecordingHandlers handlers({"xdg-open"});
  Status status = open(folder_ / "real folder");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(handlers.take_calls(1), (Calls{{"xdg-open", folder_ / "real folder"}}));
}

// default_url_scope does not allow this path, and the refusal says "path" where open_url says
// "url". With no handler available, an attempt to open the file would give a different text.
TEST_F(OpenPathTest, PathIsCheckedAgainstPathEntries) {
  const Scope* scopes[] = {&default_url_scope()};
  RecordingHandlers no_handlers({});
  Status status = open_path(scopes, folder_ / "file.txt", std::nullopt);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Not allowed to open path " + (folder_ / "file.txt"));
}

}  // namespace
}  // namespace zolvi::opener
