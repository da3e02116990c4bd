#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include "bridge/builtin_sets.h"
#include "bridge/testing/test_support.h"

namespace zolvi::bridge {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::Harness;
using testing::rejected;
using testing::resolved;

constexpr std::string_view kRemotePage = "http://127.0.0.1:47555/platform";

// The client's dispatcher: the compiled grant table, the built-in groups, and
// stand-ins for the updater and the link opener that record what reaches them.
class ClientDispatcher : public ::testing::Test {
 protected:
  ClientDispatcher() {
    for (OperationSet& set : builtin_operation_sets(testing::client_facts())) {
      EXPECT_TRUE(harness.dispatcher->add(std::move(set)).ok());
    }
    OperationSet updater("updater");
    updater.add_sync("check", {}, [this](const Invocation&) -> Result<json> {
      ++updater_checks;
      return json();
    });
    EXPECT_TRUE(harness.dispatcher->add(std::move(updater)).ok());
    OperationSet opener("opener");
    for (const char* op : {"open_url", "open_path", "reveal_item_in_dir"}) {
      opener.add_sync(op, {}, [this](const Invocation& call) -> Result<json> {
        opener_calls.push_back(call.name);
        opener_scopes = call.scopes;
        return json();
      });
    }
    EXPECT_TRUE(harness.dispatcher->add(std::move(opener)).ok());
  }

  Harness harness;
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
  EXPECT_EQ(opener_scopes[0]->group, "opener");
  EXPECT_TRUE(harness.warnings.empty());
}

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
    for (const GrantEntry& entry : compiled_grant_table().entries) {
      std::string name(entry.operation);
      EXPECT_EQ(harness.call(name, json::object(), page), rejected("Command " + name + " not allowed by ACL"))
          << page;
    }
  }
  EXPECT_EQ(updater_checks, 0);
  EXPECT_TRUE(opener_calls.empty());
}

TEST_F(ClientDispatcher, RefusesOtherWindowsAndWebViewsOfNoGrant) {
  std::size_t before = harness.loop.delivered.size();
  harness.dispatcher->handle(Harness::message("plugin:app|version", json::object()),
                             Caller{"http://zolvi.localhost/", "settings", "main", 1},
                             harness.loop.deliver());
  ASSERT_EQ(harness.loop.delivered.size(), before + 1);
  EXPECT_EQ(harness.loop.payload(harness.loop.delivered.size() - 1),
            "Command plugin:app|version not allowed by ACL");
}

TEST_F(ClientDispatcher, DropsCallsWithAWrongKeyWithoutAnswer) {
  struct Case {
    std::string message;
    const char* warning;
  } cases[] = {
      {Harness::message("plugin:app|version", json::object(), "wrong"),
       "dropped a bridge call with a wrong invocation key"},
      {Harness::message("plugin:app|version", json::object(), ""),
       "dropped a bridge call with a wrong invocation key"},
      {R"({"cmd": "plugin:app|version", "callback": 1, "error": 2})",
       "dropped a bridge call with a wrong invocation key"},
      {R"({"cmd": "plugin:app|version", "callback": 1, "error": 2, "key": 5})",
       "dropped a bridge call with a wrong invocation key"},
      {"not json", "dropped a bridge call that is not a JSON object"},
      {"[1, 2]", "dropped a bridge call that is not a JSON object"},
      {"", "dropped a bridge call that is not a JSON object"},
      {R"({"cmd": "plugin:app|version", "error": 2, "key": "test-invocation-key"})",
       "dropped a bridge call without callback ids"},
      {R"({"cmd": "plugin:app|version", "callback": -1, "error": 2, "key": "test-invocation-key"})",
       "dropped a bridge call without callback ids"},
      {R"({"cmd": "plugin:app|version", "callback": 9007199254740993, "error": 2, "key": "test-invocation-key"})",
       "dropped a bridge call without callback ids"},
  };
  for (const Case& c : cases) {
    harness.warnings.clear();
    auto outcome = harness.dispatcher->handle(c.message, harness.caller(), harness.loop.deliver());
    harness.loop.run_pending();
    EXPECT_EQ(outcome, Dispatcher::Outcome::kDropped) << c.message;
    EXPECT_EQ(harness.warnings, std::vector<std::string>{c.warning}) << c.message;
    EXPECT_TRUE(harness.loop.delivered.empty()) << c.message;
  }
  // The line never carries a key.
  harness.warnings.clear();
  harness.dispatcher->handle(Harness::message("plugin:app|version", json::object(), "secret-attempt"),
                             harness.caller(), harness.loop.deliver());
  ASSERT_EQ(harness.warnings.size(), 1u);
  EXPECT_EQ(harness.warnings[0].find("secret-attempt"), std::string::npos);
  EXPECT_EQ(harness.warnings[0].find(testing::kTestKey), std::string::npos);
}

TEST_F(ClientDispatcher, AWrongKeyIsCheckedBeforeAnythingElse) {
  // Even a name that would be refused gets no answer without the key.
  for (const char* cmd : {"nosuch", "plugin:opener|open_path", "plugin:app|version"}) {
    harness.dispatcher->handle(Harness::message(cmd, json::object(), "wrong"), harness.caller(kRemotePage),
                               harness.loop.deliver());
  }
  harness.loop.run_pending();
  EXPECT_TRUE(harness.loop.delivered.empty());
  EXPECT_EQ(harness.warnings.size(), 3u);
}

TEST_F(ClientDispatcher, AnOperationGroupRegistersOnce) {
  Status again = harness.dispatcher->add(OperationSet("app"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "the operation group `app` is registered twice");
}

// A table of its own, to show deny entries, background answers and channels.
constexpr std::string_view kMain[] = {"main"};
constexpr Grant kLocalMain[] = {{CallOrigin::kLocal, {}, kMain, {}, nullptr}};
constexpr GrantEntry kTestEntries[] = {
    {"plugin:app|version", kLocalMain, kLocalMain},
    {"plugin:test|background", kLocalMain, {}},
    {"plugin:test|big", kLocalMain, {}},
    {"plugin:test|forget", kLocalMain, {}},
    {"plugin:test|throws", kLocalMain, {}},
};
constexpr GrantTable kTestTable{kTestEntries, {}, {}};

class TestDispatcher : public ::testing::Test {
 protected:
  TestDispatcher() {
    for (OperationSet& set : builtin_operation_sets(testing::client_facts())) {
      EXPECT_TRUE(harness.dispatcher->add(std::move(set)).ok());
    }
    OperationSet test("test");
    test.add("background", {{"text", ParamType::kText}}, [](Invocation call) {
      std::move(call).continue_in_background(
          [](Invocation& call) { call.responder.resolve(call.args["text"]); });
    });
    test.add("big", {{"onEvent", ParamType::kChannel}}, [](Invocation call) {
      Result<Channel> channel = call.channel("onEvent");
      ASSERT_TRUE(channel.ok());
      channel->send("small");
      channel->send(std::string(kInlineChannelMessageLimit + 10, 'b'));
      channel->close();
      call.responder.resolve(channel->id());
    });
    test.add("forget", {}, [](Invocation) {});
    test.add("throws", {}, [](Invocation) { throw std::runtime_error("boom"); });
    EXPECT_TRUE(harness.dispatcher->add(std::move(test)).ok());
  }

  Harness harness{&kTestTable};
};

TEST_F(TestDispatcher, DenyEntriesWinOverAllowEntries) {
  EXPECT_EQ(harness.call("plugin:app|version"), rejected("Command plugin:app|version not allowed by ACL"));
}

TEST_F(TestDispatcher, HandlersMayAnswerFromTheBackground) {
  EXPECT_EQ(harness.call("plugin:test|background", {{"text", "later"}}), resolved("later"));
}

TEST(Responder, AnswersKeepTheirMemberOrderAndSurviveBadText) {
  testing::TestLoop loop;
  auto link = std::make_shared<const PageLink>(loop.deliver(), loop.post(), 1);
  Responder(link, {1, 2}, "plugin:x|y")
      .resolve_ordered(nlohmann::ordered_json{{"rid", 1}, {"currentVersion", "0.2.0"}, {"body", nullptr}});
  Responder(link, {1, 2}, "plugin:x|y").reject("path \xff\xfe is gone");
  Responder(link, {1, 2}, "plugin:x|y").resolve_json_text("[1,2]");
  ASSERT_EQ(loop.delivered.size(), 3u);
  EXPECT_EQ(loop.delivered[0],
            json::parse(R"({"id": 1, "json": "{\"rid\":1,\"currentVersion\":\"0.2.0\",\"body\":null}"})"));
  EXPECT_EQ(loop.delivered[1]["id"], 2);
  EXPECT_EQ(loop.payload(1), "path \ufffd\ufffd is gone");
  EXPECT_EQ(loop.payload(2), json::array({1, 2}));
}

TEST_F(TestDispatcher, EveryAcceptedCallGetsOneAnswer) {
  EXPECT_EQ(harness.call("plugin:test|forget"),
            rejected("the shell dropped plugin:test|forget without an answer"));
  EXPECT_EQ(harness.call("plugin:test|throws"), rejected("plugin:test|throws failed: boom"));
}

TEST_F(TestDispatcher, LargeChannelMessagesAreFetchedByTheirContextOnly) {
  harness.dispatcher->handle(Harness::message("plugin:test|big", {{"onEvent", "__CHANNEL__:40"}}),
                             harness.caller(testing::kLocalPage, 7), harness.loop.deliver());
  // small, big (left to fetch), end marker, answer
  ASSERT_EQ(harness.loop.delivered.size(), 4u);
  EXPECT_EQ(harness.loop.delivered[3], json::parse(R"({"id": 1, "json": "40"})"));
  EXPECT_EQ(harness.loop.payload(0), json::parse(R"({"index": 0, "message": "small"})"));
  EXPECT_EQ(harness.loop.payload(1), json::parse(R"({"index": 1, "fetch": true})"));
  EXPECT_EQ(harness.loop.payload(2), json::parse(R"({"end": 2})"));
  json fetch = {{"channel", 40}, {"index", 1}};
  // The fetch needs no grant, but only the context the message went to gets it.
  EXPECT_EQ(harness.call(kFetchChannelMessage, fetch, kRemotePage, 8),
            rejected("no message 1 of channel 40 is waiting"));
  EXPECT_EQ(harness.call(kFetchChannelMessage, fetch, testing::kLocalPage, 7),
            resolved(std::string(kInlineChannelMessageLimit + 10, 'b')));
  EXPECT_EQ(harness.call(kFetchChannelMessage, fetch, testing::kLocalPage, 7),
            rejected("no message 1 of channel 40 is waiting"));
  EXPECT_EQ(
      harness.call(kFetchChannelMessage, {{"channel", "x"}}, testing::kLocalPage, 7),
      rejected("invalid argument `channel` of plugin:__bridge__|fetch_channel_message: expected an unsigned "
               "64-bit integer, got a text"));
}

}  // namespace
}  // namespace zolvi::bridge
