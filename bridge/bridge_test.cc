#include "shell/bridge/bridge.h"

#include <gtest/gtest.h>

#include <future>

#include "shell/bridge/test_support.h"

namespace zolvi::shell {
namespace {

using nlohmann::json;
using testing::TestLoop;

// The key as the call layer holds it: read back from the script text.
std::string key_in(const std::string& call_layer) {
  std::size_t start = call_layer.find("const config = ") + 15;
  std::size_t end = call_layer.find(";\n", start);
  return json::parse(call_layer.substr(start, end - start))["key"];
}

TEST(Bridge, AcceptsCallsCarryingTheKeyWrittenIntoItsScripts) {
  TestLoop loop;
  Bridge bridge({.app = {"Zolvi", "0.2.0", "al.zolvi.app", "nsis"},
                 .local_host = "zolvi.localhost",
                 .start_url = "http://zolvi.localhost/",
                 .labels = {"main", "main"},
                 .post = loop.post()});
  CommandSet slow("updater");
  slow.add("check", {}, [](Invocation call) {
    std::move(call).continue_in_background([](Invocation& call) { call.responder.resolve("checked"); });
  });
  ASSERT_TRUE(bridge.add(std::move(slow)).ok());

  ASSERT_EQ(bridge.page_scripts().size(), 5u);
  std::string key = key_in(bridge.page_scripts()[0]);
  EXPECT_EQ(key.size(), 64u);
  Caller caller{"http://zolvi.localhost/", "main", "main", 1};
  auto call = [&](const char* cmd) {
    return json{{"cmd", cmd}, {"callback", 1}, {"error", 2}, {"payload", json::object()}, {"key", key}}
        .dump();
  };

  bridge.handle(call("plugin:app|version"), caller, loop.deliver());
  bridge.handle(call("plugin:updater|check"), caller, loop.deliver());
  ASSERT_TRUE(loop.run_until(2));
  EXPECT_EQ(loop.delivered[0], json::parse(R"({"id": 1, "json": "\"0.2.0\""})"));
  EXPECT_EQ(loop.delivered[1], json::parse(R"({"id": 1, "json": "\"checked\""})"));

  ResourceId rid = bridge.resources()->for_webview("main")->add(
      std::make_shared<Image>(1, 1, std::vector<std::uint8_t>(4)));
  bridge.resources()->clear_all();
  EXPECT_FALSE(bridge.resources()->for_webview("main")->get<Image>(rid).ok());
}

TEST(Bridge, GoesAwayWithoutWaitingForRunningTasksWhoseAnswersThenGoNowhere) {
  TestLoop loop;
  std::promise<void> started, release, finished;
  std::shared_future<void> released = release.get_future().share();
  auto bridge = std::make_unique<Bridge>(Bridge::Options{.app = {"Zolvi", "0.2.0", "al.zolvi.app", "nsis"},
                                                         .local_host = "zolvi.localhost",
                                                         .start_url = "http://zolvi.localhost/",
                                                         .labels = {"main", "main"},
                                                         .post = loop.post()});
  CommandSet stalled("updater");
  stalled.add("check", {}, [&](Invocation call) {
    std::move(call).continue_in_background([&, released](Invocation& call) {
      started.set_value();
      released.wait();  // a server that does not answer
      call.responder.resolve("too late");
      finished.set_value();
    });
  });
  ASSERT_TRUE(bridge->add(std::move(stalled)).ok());
  std::string key = key_in(bridge->page_scripts()[0]);
  bridge->handle(json{{"cmd", "plugin:updater|check"}, {"callback", 1}, {"error", 2}, {"key", key}}.dump(),
                 Caller{"http://zolvi.localhost/", "main", "main", 1}, loop.deliver());

  started.get_future().wait();
  bridge.reset();  // returns although the task still waits
  release.set_value();
  finished.get_future().wait();
  loop.run_pending();
  EXPECT_TRUE(loop.delivered.empty());
}

}  // namespace
}  // namespace zolvi::shell
