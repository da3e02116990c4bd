#include "opener/opener_plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/testing/test_support.h"
#include "opener/testing/recording_handlers.h"
#include "opener/testing/session_bus.h"
#include "opener/testing/test_environment.h"

namespace zolvi::opener {
namespace {

using bridge::CallOrigin;
using bridge::Grant;
using bridge::GrantEntry;
using bridge::GrantTable;
using bridge::ProgramRule;
using bridge::Scope;
using bridge::ScopeEntry;
using bridge::ScopeTarget;
using bridge::testing::Answer;
using bridge::testing::call_text;
using bridge::testing::Harness;
using bridge::testing::kTestKey;
using bridge::testing::rejected;
using bridge::testing::resolved;
using nlohmann::json;
using testing::RecordingHandlers;
using testing::StandInAnswer;
using testing::StandInFileManager;
using testing::TestFolder;
using testing::TestSessionBus;
using Calls = std::vector<std::vector<std::string>>;

// A command name is "plugin:", the name given to the OperationSet, "|" and the operation's name.
// Grant entries and argument errors use the same full form, so renaming an operation means
// changing it here too.
constexpr std::string_view kOpenUrl = "plugin:opener|open_url";
constexpr std::string_view kOpenPath = "plugin:opener|open_path";
constexpr std::string_view kReveal = "plugin:opener|reveal_item_in_dir";
// Differs from the local page that CallCase uses by default. The rows that name it expect a
// refusal even for an address a local page may open.
constexpr std::string_view kRemotePage = "https://platform.example/app";

// The text of a refusal by the grant table. It differs from the scope check's "Not allowed to open
// ...", so an expected answer also tells which of the two turned the call down.
std::string not_allowed(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

// The opener's operations on a dispatcher with the client's own grant table
// (or another one).
class OpenerOperations : public ::testing::Test {
 protected:
  // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be used
  // in a constructor.
  OpenerOperations() {
    Status added = harness_.dispatcher->add(operation_set());
    EXPECT_TRUE(added.ok()) << added.error();
  }

  // gtest builds a new fixture object for each test, so grants, operations and delivered answers
  // do not carry over between tests.
  Harness harness_;
};

struct CallCase {
  std::string_view cmd;
  json args;
  Answer expected;
  // Last and with a default, so that only rows about another page have to name one.
  std::string_view page = bridge::testing::kLocalPage;
};

// Makes the calls in order on one harness and goes on after a mismatch, so one run reports every
// failing row. Rows are numbered from 0 in the messages.
void expect_answers(Harness& harness, const std::vector<CallCase>& cases) {
  for (std::size_t row = 0; row < cases.size(); ++row) {
    const CallCase& c = cases[row];
    EXPECT_EQ(harness.call(c.cmd, c.args, c.page), c.expected)
        << "row " << row << ": " << c.cmd << " " << c.args;
  }
}

TEST_F(OpenerOperations, AddressInTheDefaultScopeReachesTheDefaultHandlerUnchanged) {
  // One address for each scheme of the default URL scope. The spaces, quotes and "&" would come
  // out changed or split if the address passed through a shell or were normalised on the way; the
  // handler has to get it as a single argument, exactly as sent.
  const std::string urls[] = {
      "https://example.com/a b/c?q=1&r=two words#frag ment",
      "http://127.0.0.1:8080/?x=\"y\"&z='w'",
      "mailto:someone@example.com?subject=Hello there",
      "tel:+1 555 0100",
  };
  for (const std::string& url : urls) {
    // Made anew for each address, so the calls taken below belong to this address alone.
    RecordingHandlers handlers({"xdg-open"});
    ASSERT_TRUE(handlers.ready());
    EXPECT_EQ(harness_.call(kOpenUrl, {{"url", url}}), resolved(nullptr)) << url;
    // A "with" of null is no program at all.
    EXPECT_EQ(harness_.call(kOpenUrl, {{"url", url}, {"with", nullptr}}), resolved(nullptr)) << url;
    EXPECT_EQ(handlers.take_calls(2), (Calls{{"xdg-open", url}, {"xdg-open", url}})) << url;
  }
}

TEST_F(OpenerOperations, RefusalsCarryTheirText) {
  // Nothing can be started: an attempt to open would answer another text.
  RecordingHandlers no_handlers({});
  ASSERT_TRUE(no_handlers.ready());
  expect_answers(
      harness_,
      {
          {kOpenUrl, {{"url", "ftp://example.com/"}}, rejected("Not allowed to open url ftp://example.com/")},
          {kOpenUrl, {{"url", "file:///etc/passwd"}}, rejected("Not allowed to open url file:///etc/passwd")},
          {kOpenUrl,
           {{"url", "HTTPS://example.com/"}},
           rejected("Not allowed to open url HTTPS://example.com/")},
          {kOpenUrl,
           {{"url", "javascript:alert(1)"}},
           rejected("Not allowed to open url javascript:alert(1)")},
          {kOpenUrl,
           {{"url", "https://example.com/"}, {"with", "firefox"}},
           rejected("Not allowed to open url https://example.com/ with firefox")},
          {kOpenUrl,
           {{"url", "https://example.com/"}, {"with", "inAppBrowser"}},
           rejected("Not allowed to open url https://example.com/ with inAppBrowser")},
          // Opening a path is granted to no page.
          {kOpenPath, {{"path", "/tmp"}}, rejected(not_allowed(kOpenPath))},
          {kOpenPath, {{"path", "/tmp"}, {"with", "nautilus"}}, rejected(not_allowed(kOpenPath))},
          // A remote page is refused everything, before the opener sees it.
          {kOpenUrl, {{"url", "https://example.com/"}}, rejected(not_allowed(kOpenUrl)), kRemotePage},
          {kReveal, {{"paths", {"/tmp"}}}, rejected(not_allowed(kReveal)), kRemotePage},
          // Arguments of the wrong shape.
          {kOpenUrl, json::object(), rejected("missing argument `url` of plugin:opener|open_url")},
          {kOpenUrl,
           {{"url", 7}},
           rejected(
               "invalid argument `url` of plugin:opener|open_url: expected a text, got an unsigned integer")},
          {kOpenUrl,
           {{"url", "https://example.com/"}, {"with", true}},
           rejected("invalid argument `with` of plugin:opener|open_url: expected a text, got a boolean")},
          {kReveal,
           {{"paths", "/tmp"}},
           rejected(
               "invalid argument `paths` of plugin:opener|reveal_item_in_dir: expected a list of texts, got "
               "a text")},
          {kReveal, json::object(), rejected("missing argument `paths` of plugin:opener|reveal_item_in_dir")},
      });
}

TEST_F(OpenerOperations, RevealFailuresCarryTheirText) {
  TestFolder folder;
  ASSERT_FALSE(folder.path().empty());
  // This file has to exist for the row that lists it before a path with a NUL: it passes its own
  // checks, so the second path is what fails.
  std::ofstream(folder / "here.txt") << "x";
  RecordingHandlers no_handlers({});
  // The error text of reveal_in_folder() reaches the page unchanged, with no command name added.
  // The last row is the one success: an empty list yields no folder groups, so null is answered
  // although no handler could be started.
  expect_answers(harness_,
                 {
                     {kReveal, {{"paths", {""}}}, rejected("cannot make an empty path absolute")},
                     {kReveal,
                      {{"paths", {folder / "here.txt", std::string("a\0b", 3)}}},
                      rejected("strings passed to WinAPI cannot contain NULs")},
                     {kReveal, {{"paths", {folder / "missing.txt"}}}, rejected("path doesn't exist")},
                     {kReveal, {{"paths", {"/"}}}, rejected("Path doesn't have a parent: /")},
                     {kReveal, {{"paths", json::array()}}, resolved(nullptr)},
                 });
}

// With the stand-in file manager on a private bus and no handler on PATH: a
// null answer means the items were shown and nothing else was started.
class RevealOperation : public OpenerOperations {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    auto bus = TestSessionBus::start();
    ASSERT_TRUE(bus.ok()) << bus.error();
    bus_ = std::move(*bus);
    ASSERT_TRUE(no_handlers_.ready());
    std::filesystem::create_directories(folder_ / "one");
    std::filesystem::create_directories(folder_ / "two");
    // "b c.txt" has a space so that the escaping of file URIs is covered: it must arrive as
    // "b%20c.txt".
    for (const char* name : {"one/a.txt", "one/b c.txt", "two/d.txt"}) std::ofstream(folder_ / name) << "x";
  }

  // Call this before the first reveal. With no file manager on the bus, the reveal would fall back
  // to opening the folder, which fails here for want of a handler.
  void start_file_manager(StandInAnswer answer) {
    auto manager = StandInFileManager::start(answer);
    ASSERT_TRUE(manager.ok()) << manager.error();
    manager_ = std::move(*manager);
  }

  // The caller passes the name already percent-encoded, as in "one/b%20c.txt". The folder's own
  // path goes in as it is, so it must not contain characters that need escaping.
  std::string uri(const std::string& escaped) const { return "file://" + folder_.path() + "/" + escaped; }

  // Members are destroyed from last to first: the file manager goes before the bus it is on, and
  // the folder goes last.
  TestFolder folder_;
  std::unique_ptr<TestSessionBus> bus_;
  std::unique_ptr<StandInFileManager> manager_;
  RecordingHandlers no_handlers_{{}};
};

TEST_F(RevealOperation, ShowsTheItemsOfEachFolderInOneCall) {
  start_file_manager(StandInAnswer::kShow);
  EXPECT_EQ(harness_.call(kReveal, {{"paths", {folder_ / "one/a.txt", folder_ / "one/b c.txt"}}}),
            resolved(nullptr));
  EXPECT_EQ(harness_.call(kReveal, {{"paths", {folder_ / "one/a.txt", folder_ / "two/d.txt"}}}),
            resolved(nullptr));
  // Two reveals make three calls. The first has both files in "one" and needs a single ShowItems;
  // the second has a file in each folder and needs two, in the order the folders were first named.
  // The last element of each call is the startup ID that ShowItems takes after its URIs.
  EXPECT_EQ(manager_->calls(), (Calls{{"ShowItems", uri("one/a.txt"), uri("one/b%20c.txt"), ""},
                                      {"ShowItems", uri("one/a.txt"), ""},
                                      {"ShowItems", uri("two/d.txt"), ""}}));
}

TEST_F(RevealOperation, AFileManagerThatHangsHoldsUpNoOtherCall) {
  start_file_manager(StandInAnswer::kHold);
  // Answers are counted from here, so the test does not depend on how many were delivered before.
  const std::size_t before = harness_.loop.delivered.size();
  // Given to the dispatcher directly, because harness_.call() hands back an answer and this one
  // stays out until the file manager is gone.
  harness_.dispatcher->handle(call_text(kReveal, {{"paths", {folder_ / "one/a.txt"}}}, kTestKey, 1),
                              harness_.caller(), harness_.loop.deliver());
  // The file manager has the request and keeps it.
  ASSERT_EQ(manager_->wait_for_calls(1), (Calls{{"ShowItems", uri("one/a.txt"), ""}}));

  // Another call is answered meanwhile (a refusal: nothing can be started).
  harness_.dispatcher->handle(call_text(kOpenUrl, {{"url", "ftp://x/"}}, kTestKey, 11), harness_.caller(),
                              harness_.loop.deliver());
  ASSERT_TRUE(harness_.loop.run_until(before + 1));
  // The refusal comes first although its call was sent second. A rejection is delivered under the
  // number after the one given to call_text, so 11 becomes 12; a success keeps the number itself,
  // as the reveal's 1 does below.
  EXPECT_EQ(harness_.loop.delivered[before]["id"], 12);
  EXPECT_EQ(harness_.loop.payload(before), "Not allowed to open url ftp://x/");

  // Once the file manager is gone the bus ends its call, and the reveal
  // answers as for any other refusal of the file manager: null.
  manager_.reset();
  ASSERT_TRUE(harness_.loop.run_until(before + 2));
  EXPECT_EQ(harness_.loop.delivered[before + 1]["id"], 1);
  EXPECT_EQ(harness_.loop.payload(before + 1), nullptr);
}

// Where a grant carries a scope of its own, that scope decides: here the
// addresses of one site less one folder of it, and the paths of one folder,
// with one named program admitted.
TEST(OpenerScopes, TheScopeOfTheMatchedGrantDecides) {
  TestFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string file = folder / "report one.txt";
  std::ofstream(file) << "x";
  // Covers what lies in the folder, so `file` matches and "/etc/passwd" does not.
  const std::string pattern = folder.path() + "/*";

  constexpr std::string_view kMain[] = {"main"};
  constexpr ScopeEntry kSiteAllow[] = {
      {ScopeTarget::kUrl, "https://only.example/*", ProgramRule::kNoneNamed, {}}};
  constexpr ScopeEntry kSiteDeny[] = {
      {ScopeTarget::kUrl, "https://only.example/private/*", ProgramRule::kAny, {}}};
  // An entry carries one program rule, so the same pattern is listed twice: once for calls without
  // a program and once for "recorder". A call with "firefox" satisfies neither.
  const ScopeEntry path_allow[] = {{ScopeTarget::kPath, pattern, ProgramRule::kNoneNamed, {}},
                                   {ScopeTarget::kPath, pattern, ProgramRule::kExactly, "recorder"}};
  // The grants point at these scopes and the harness is given the table's address. Declaring them
  // in this order makes the harness go first and everything it refers to later.
  const Scope site_scope{"opener", kSiteAllow, kSiteDeny};
  const Scope path_scope{"opener", path_allow, {}};
  const Grant site_grant[] = {{CallOrigin::kLocal, {}, kMain, {}, &site_scope}};
  const Grant path_grant[] = {{CallOrigin::kLocal, {}, kMain, {}, &path_scope}};
  // There is no entry for kReveal, so revealing is refused by the grant table even for a file
  // inside the path scope.
  const GrantEntry entries[] = {{kOpenPath, path_grant, {}}, {kOpenUrl, site_grant, {}}};
  const GrantTable table{entries, {}, {}};

  Harness harness(&table);
  Status added = harness.dispatcher->add(operation_set());
  ASSERT_TRUE(added.ok()) << added.error();
  {
    // The block ends this recorder, which offers no programs, before the one with programs is set
    // up.
    RecordingHandlers no_handlers({});
    expect_answers(
        harness, {
                     {kOpenUrl,
                      {{"url", "https://example.com/"}},
                      rejected("Not allowed to open url https://example.com/")},
                     {kOpenUrl,
                      {{"url", "https://only.example/private/x"}},
                      rejected("Not allowed to open url https://only.example/private/x")},
                     {kOpenPath, {{"path", "/etc/passwd"}}, rejected("Not allowed to open path /etc/passwd")},
                     {kOpenPath,
                      {{"path", file}, {"with", "firefox"}},
                      rejected("Not allowed to open path " + file + " with firefox")},
                     {kReveal, {{"paths", {file}}}, rejected(not_allowed(kReveal))},
                 });
  }
  RecordingHandlers handlers({"xdg-open", "recorder"});
  ASSERT_TRUE(handlers.ready());
  EXPECT_EQ(harness.call(kOpenUrl, {{"url", "https://only.example/a?b#c"}}), resolved(nullptr));
  EXPECT_EQ(handlers.take_calls(1), (Calls{{"xdg-open", "https://only.example/a?b#c"}}));
  EXPECT_EQ(harness.call(kOpenPath, {{"path", file}}), resolved(nullptr));
  EXPECT_EQ(handlers.take_calls(1), (Calls{{"xdg-open", file}}));
  // A named program is started instead of xdg-open and gets the path as one argument, in spite of
  // the space in it.
  EXPECT_EQ(harness.call(kOpenPath, {{"path", file}, {"with", "recorder"}}), resolved(nullptr));
  EXPECT_EQ(handlers.take_calls(1), (Calls{{"recorder", file}}));
}

}  // namespace
}  // namespace zolvi::opener
