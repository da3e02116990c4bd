// The bridge of the benchmarks that make calls as a page does: a dispatcher
// wired as the client wires its own, answering on a TestLoop run by the
// caller's thread. Background tasks run on a task queue of the client's size,
// ended when it goes; warnings go to standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "bridge/testing/test_grants.h"
#include "bridge/testing/test_loop.h"
#include "bridge/testing/test_tasks.h"

namespace zolvi::bench {

class BenchBridge {
 public:
  explicit BenchBridge(bridge::testing::TestLoop& loop)
      : dispatcher(std::make_unique<bridge::Dispatcher>(bridge::Dispatcher::Options{
            .key = bridge::InvocationKey(std::string(kKey)),
            .local_host = "zolvi.localhost",
            .start_url = "http://zolvi.localhost/",
            .grants = &bridge::testing::test_grant_table(),
            .resources = resources,
            .post = loop.post(),
            .post_after = loop.post_after(),
            .background = tasks.schedule(),
            .warn = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
        })) {}

  // Calls `cmd` from the main web view's local page as its call layer does,
  // answered through callback ids `id` (success) and `id + 1` (failure).
  void call(std::string_view cmd, const nlohmann::json& payload, std::uint64_t id,
            bridge::DeliverFn deliver) {
    const std::string text =
        nlohmann::json{{"cmd", cmd}, {"callback", id}, {"error", id + 1}, {"payload", payload}, {"key", kKey}}
            .dump();
    dispatcher->handle(text, bridge::Caller{"http://zolvi.localhost/", "main", "main", 1},
                       std::move(deliver));
  }

  std::shared_ptr<bridge::ResourceTables> resources = std::make_shared<bridge::ResourceTables>();
  // Before what schedules onto it (the operations, an updater's transfer
  // loop), so that they go first and none starts a task while the queue's
  // end waits for the running ones.
  bridge::testing::TestTasks tasks;
  std::unique_ptr<bridge::Dispatcher> dispatcher;

 private:
  static constexpr std::string_view kKey = "bench-key";
};

}  // namespace zolvi::bench
