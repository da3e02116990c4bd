// The dispatcher as the client sets it up: what the client's grant table
// lets its pages call.
#include <gtest/gtest.h>

#include "app/client_grants.h"
#include "bridge/builtin_sets.h"
#include "bridge/dispatcher.h"
#include "bridge/testing/test_support.h"

namespace zolvi::bridge {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::Harness;
using testing::rejected;
using testing::resolved;

// The client's dispatcher: its grant table, the built-in sets, and
// stand-ins for the updater and the link opener that record what reaches them.
class ClientDispatcher : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so the counters and lists below start empty
  // every time.
  ClientDispatcher() {
    harness.add_builtin_sets();
    OperationSet updater("updater");
    updater.add_sync("check", {}, [this](const Invocation&) -> Result<json> {
      ++updater_checks;
      return json();
    });
    EXPECT_TRUE(harness.dispatcher->add(std::move(updater)).ok());
    OperationSet opener("opener");
    // open_path is registered although the grant table leaves it out. Its refusal therefore comes
    // from the missing grant and not from a missing operation.
    for (const char* op : {"open_url", "open_path", "reveal_item_in_dir"}) {
      opener.add_sync(op, {}, [this](const Invocation& call) -> Result<json> {
        opener_calls.push_back(call.name);
        // Replaced on each call, so it holds the scopes of the latest call that got through.
        opener_scopes = call.scopes;
        return json();
      });
    }
    EXPECT_TRUE(harness.dispatcher->add(std::move(opener)).ok());
  }

  Harness harness{&app::compiled_grant_table()};
  int updater_checks = 0;
  std::vector<std::string> opener_calls;
  std::vector<const Scope*> opener_scopes;
};

TEST_F(ClientDispatcher, AnswersFromTheStartPage) {
  struct Case {
    const char* cmd;
    json payload;
    Answer answer;
  } cases[] = {
      {"plugin:app|version", json::object(), resolved("0.2.0")},
      {"plugin:app|name", json::object(), resolved("Zolvi")},
      {"plugin:app|identifier", nullptr, resolved("al.zolvi.app")},
      {"plugin:app|bundle_type", json::object(), resolved("nsis")},
      {"plugin:updater|check", json::object(), resolved(nullptr)},
      {"plugin:opener|open_url", {{"url", "https://example.com/"}}, resolved(nullptr)},
      {"plugin:opener|open_path",
       {{"path", "/tmp"}},
       rejected("Command plugin:opener|open_path not allowed by ACL")},
      {"nosuch", json::object(), rejected("Command nosuch not found")},
      {"", json::object(), rejected("Command  not found")},
      {"app|version", json::object(), rejected("Command app|version not found")},
      {"plugin:menu|new", json::object(), rejected("Command new not found")},
      {"plugin:window|scale_factor", json::object(), rejected("Command scale_factor not found")},
      {"plugin:app|default_window_icon", json::object(), rejected("Command default_window_icon not found")},
      {"plugin:app|no_such_op", json::object(), rejected("Command plugin:app|no_such_op not allowed by ACL")},
      {"plugin:app|show", json::object(), rejected("Command plugin:app|show not allowed by ACL")},
      {"plugin:window|set_size", json::object(),
       rejected("Command plugin:window|set_size not allowed by ACL")},
      {"plugin:", json::object(), rejected("Command plugin: not allowed by ACL")},
      {"plugin:app", json::object(), rejected("Command plugin:app not allowed by ACL")},
      {"plugin:app|", json::object(), rejected("Command plugin:app| not allowed by ACL")},
      {"PLUGIN:app|version", json::object(), rejected("Command PLUGIN:app|version not found")},
      {"plugin:resources|close", {{"rid", 99}}, rejected("The resource id 99 is invalid.")},
      {"plugin:resources|close", json::object(),
       rejected("missing argument `rid` of plugin:resources|close")},
      {"plugin:resources|close",
       {{"rid", "1"}},
       rejected("invalid argument `rid` of plugin:resources|close: expected an unsigned 32-bit integer, got "
                "a text")},
      {"plugin:app|version", json::array(),
       rejected("the arguments of plugin:app|version must be an object, got a list")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(harness.call(c.cmd, c.payload), c.answer) << c.cmd << " " << c.payload.dump();
  }
  EXPECT_EQ(updater_checks, 1);
  EXPECT_EQ(opener_calls, std::vector<std::string>{"plugin:opener|open_url"});
  ASSERT_EQ(opener_scopes.size(), 1u);
  EXPECT_EQ(opener_scopes[0]->operation_set, "opener");
  EXPECT_TRUE(harness.warnings.empty());
}

// Tries every granted operation from each page, 8 pages by 97 entries, or 776 calls. Some pages
// come close to the local origin: one has the right host name but port 8080, and one is a blob
// address with the local origin inside it. Both count as not local.
TEST_F(ClientDispatcher, RefusesEveryGrantedOperationToPagesThatAreNotLocal) {
  const char* pages[] = {
      "http://127.0.0.1:47555/platform",
      "https://platform.zolvi.al/#token=abc",
      "about:blank",
      "about:srcdoc",
      "data:text/html,hello",
      "blob:http://zolvi.localhost/1234",
      "http://zolvi.localhost:8080/",
      "",
  };
  for (const char* page : pages) {
    // Names come from the grant table itself, so a refusal cannot be put down to a missing entry;
    // the page is what decides. Granted names without an operation get the same answer, so the
    // refusal comes before the lookup.
    for (const GrantEntry& entry : app::compiled_grant_table().entries) {
      std::string name(entry.operation);
      EXPECT_EQ(harness.call(name, json::object(), page), rejected("Command " + name + " not allowed by ACL"))
          << page;
    }
  }
  // Checks that a refused call did not run its operation as well as that it was answered with an
  // error.
  EXPECT_EQ(updater_checks, 0);
  EXPECT_TRUE(opener_calls.empty());
}

// The page is local and the operation is granted, but the window is labelled "settings". The web
// view label "main" does not help, since the client's grants name windows and no web views.
TEST_F(ClientDispatcher, RefusesOtherWindowsAndWebViewsOfNoGrant) {
  // Counted first, so that the check below proves that exactly one answer was added by this call.
  std::size_t before = harness.loop.delivered.size();
  harness.dispatcher->handle(Harness::message("plugin:app|version", json::object()),
                             Caller{"http://zolvi.localhost/", "settings", "main", 1},
                             harness.loop.deliver());
  ASSERT_EQ(harness.loop.delivered.size(), before + 1);
  EXPECT_EQ(harness.loop.payload(harness.loop.delivered.size() - 1),
            "Command plugin:app|version not allowed by ACL");
}

}  // namespace
}  // namespace zolvi::bridge
