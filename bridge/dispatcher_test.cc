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

// The dispatcher with the built-in sets and the tests' grant table.
class KeyedDispatcher : public ::testing::Test {
 protected:
  KeyedDispatcher() { harness.add_builtin_sets(); }

  Harness harness;
};

TEST_F(KeyedDispatcher, DropsCallsWithAWrongKeyWithoutAnswer) {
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

TEST_F(KeyedDispatcher, AWrongKeyIsCheckedBeforeAnythingElse) {
  // Even a name that would be refused gets no answer without the key.
  for (const char* cmd : {"nosuch", "plugin:test|check", "plugin:app|version"}) {
    harness.dispatcher->handle(Harness::message(cmd, json::object(), "wrong"), harness.caller(kRemotePage),
                               harness.loop.deliver());
  }
  harness.loop.run_pending();
  EXPECT_TRUE(harness.loop.delivered.empty());
  EXPECT_EQ(harness.warnings.size(), 3u);
}

TEST_F(KeyedDispatcher, AnOperationGroupRegistersOnce) {
  Status again = harness.dispatcher->add(OperationSet("app"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "the operation set `app` is registered twice");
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
    harness.add_builtin_sets();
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
