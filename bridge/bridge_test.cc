/*
 * Runs a whole Bridge against a loop and a task queue made for tests. Where a test makes calls, it
 * takes the key out of the first page script, sends JSON text to handle() and reads the answers
 * from loop.delivered. Answers from background work arrive once the loop runs, so the tests call
 * run_until() or run_pending() before they look. Promises stand for slow work and let a test
 * decide when a task goes on.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <future>

#include "bridge/testing/test_support.h"

namespace zolvi::bridge {
namespace {

using nlohmann::json;
using testing::TestLoop;
using testing::TestTasks;

TEST(Bridge, AcceptsCallsCarryingTheKeyWrittenIntoItsScripts) {
  TestLoop loop;
  TestTasks tasks;
  Bridge bridge(testing::client_bridge_options(loop, tasks));
  std::function<void()> cleanup;
  Plugin plugin{
      .name = "test",
      .member_script = "test member",
      .document_scripts = {},
      .setup = [&cleanup](const PluginContext& context) -> Status {
        // The context ends with the set-up, so the clean-up is copied out here to be run later.
        cleanup = context.pre_exit_cleanup;
        OperationSet slow("test");
        slow.add("check", {}, [](Invocation call) {
          std::move(call).continue_in_background([](Invocation& call) { call.responder.resolve("checked"); });
        });
        return context.bridge.add(std::move(slow));
      }};
  ASSERT_TRUE(bridge.add_plugin(plugin, {}).ok());

  // Two scripts are the bridge's own; the plug-in adds its member script and, with
  // document_scripts empty, nothing more: 2 + 1 = 3.
  ASSERT_EQ(bridge.page_scripts().size(), 3u);
  EXPECT_EQ(bridge.page_scripts()[2], "test member");
  std::string key = testing::invocation_key_in(bridge.page_scripts()[0]);
  EXPECT_EQ(key.size(), 64u);
  Caller caller{"http://zolvi.localhost/", "main", "main", 1};
  auto call = [&](const char* cmd) {
    return json{{"cmd", cmd}, {"callback", 1}, {"error", 2}, {"payload", json::object()}, {"key", key}}
        .dump();
  };

  bridge.handle(call("plugin:app|version"), caller, loop.deliver());
  bridge.handle(call("plugin:test|check"), caller, loop.deliver());
  ASSERT_TRUE(loop.run_until(2));
  // The json field is itself JSON text, so the string answer arrives with quotes of its own. Both
  // calls use callback id 1, so the order of delivery tells the answers apart.
  EXPECT_EQ(loop.delivered[0], json::parse(R"({"id": 1, "json": "\"0.2.0\""})"));
  EXPECT_EQ(loop.delivered[1], json::parse(R"({"id": 1, "json": "\"checked\""})"));

  ResourceId rid = bridge.resources()->for_webview("main")->add(
      std::make_shared<Image>(1, 1, std::vector<std::uint8_t>(4)));
  // The plug-in's clean-up empties every table; a second run does nothing.
  ASSERT_TRUE(cleanup);
  cleanup();
  EXPECT_FALSE(bridge.resources()->for_webview("main")->get<Image>(rid).ok());
  // Added after the first run, so finding it again below shows that the second run cleared
  // nothing.
  rid = bridge.resources()->for_webview("main")->add(
      std::make_shared<Image>(1, 1, std::vector<std::uint8_t>(4)));
  cleanup();
  EXPECT_TRUE(bridge.resources()->for_webview("main")->get<Image>(rid).ok());
}

TEST(Bridge, GoesAwayWithoutWaitingForRunningTasksWhoseAnswersThenGoNowhere) {
  TestLoop loop;
  TestTasks tasks;
  // The task copies the shared_future of release but captures started and finished by reference,
  // so the test must wait for finished before these go out of scope.
  std::promise<void> started, release, finished;
  std::shared_future<void> released = release.get_future().share();
  auto bridge = std::make_unique<Bridge>(testing::client_bridge_options(loop, tasks));
  OperationSet stalled("test");
  stalled.add("check", {}, [&](Invocation call) {
    std::move(call).continue_in_background([&, released](Invocation& call) {
      started.set_value();
      released.wait();  // a server that does not answer
      call.responder.resolve("too late");
      // Set after resolve(), so that an answer which did get through would already be in the loop
      // when run_pending() looks for it.
      finished.set_value();
    });
  });
  ASSERT_TRUE(bridge->add(std::move(stalled)).ok());
  std::string key = testing::invocation_key_in(bridge->page_scripts()[0]);
  bridge->handle(json{{"cmd", "plugin:test|check"}, {"callback", 1}, {"error", 2}, {"key", key}}.dump(),
                 Caller{"http://zolvi.localhost/", "main", "main", 1}, loop.deliver());

  started.get_future().wait();
  bridge.reset();  // returns although the task still waits
  release.set_value();
  finished.get_future().wait();
  loop.run_pending();
  EXPECT_TRUE(loop.delivered.empty());
}

TEST(Bridge, APluginWhoseSetUpFailsIsNotAddedAndSaysWhy) {
  TestLoop loop;
  TestTasks tasks;
  Bridge bridge(testing::client_bridge_options(loop, tasks));
  std::vector<std::string> seen;
  Plugin broken{.name = "broken",
                .member_script = "broken member",
                .document_scripts = {"broken document"},
                .setup = [&seen](const PluginContext& context) -> Status {
                  seen.assign(context.process_arguments.begin(), context.process_arguments.end());
                  return make_error("missing field `pubkey`");
                }};
  std::vector<std::string> arguments = {"/opt/zolvi/zolvi", "--flag"};
  Status added = bridge.add_plugin(broken, arguments);
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "missing field `pubkey`");
  EXPECT_EQ(seen, arguments);
  // These are the bridge's own two scripts: neither the member script nor the document script of
  // the failed plug-in was kept.
  EXPECT_EQ(bridge.page_scripts().size(), 2u);
}

TEST(Bridge, AStalledOperationDelaysNoOtherCall) {
  TestLoop loop;
  TestTasks tasks;
  Bridge bridge(testing::client_bridge_options(loop, tasks));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  OperationSet set("test");
  set.add("check", {}, [released](Invocation call) {
    std::move(call).continue_in_background([released](Invocation& call) {
      if (call.args.value("stall", false)) released.wait();
      call.responder.resolve(call.args.value("stall", false) ? "late" : "prompt");
    });
  });
  ASSERT_TRUE(bridge.add(std::move(set)).ok());
  std::string key = testing::invocation_key_in(bridge.page_scripts()[0]);
  Caller caller{"http://zolvi.localhost/", "main", "main", 1};
  auto call = [&](int id, bool stall) {
    return json{{"cmd", "plugin:test|check"},
                {"callback", id},
                {"error", 100 + id},
                {"payload", {{"stall", stall}}},
                {"key", key}}
        .dump();
  };
  // As many stalled calls as leave one of the host's task workers free: none
  // of them holds up the last.
  const int stalled = static_cast<int>(platform::WebViewHost::kTaskWorkers) - 1;
  // With four workers, say, ids 1 to 3 stall and one worker is left for id 100, which marks the
  // prompt answer. Error ids lie 100 higher: 101 to 103, and 200.
  for (int id = 1; id <= stalled; ++id) bridge.handle(call(id, true), caller, loop.deliver());
  bridge.handle(call(100, false), caller, loop.deliver());
  ASSERT_TRUE(loop.run_until(1));
  EXPECT_EQ(loop.delivered[0], json::parse(R"({"id": 100, "json": "\"prompt\""})"));
  // The stalled tasks still hold their workers, so the prompt answer came while they waited and
  // not after them.
  EXPECT_EQ(tasks.running(), static_cast<std::size_t>(stalled));
  release.set_value();
  // The count includes the prompt answer delivered before: with three stalled calls, 4 in all.
  ASSERT_TRUE(loop.run_until(static_cast<std::size_t>(stalled) + 1));
}

}  // namespace
}  // namespace zolvi::bridge
