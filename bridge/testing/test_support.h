// Test helpers for the bridge: a minimal main loop, and a dispatcher wired to
// it that makes calls the way the page's call layer does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "base/version.h"
#include "bridge/bridge.h"
#include "bridge/builtin_sets.h"
#include "bridge/dispatcher.h"
#include "bridge/page_link.h"
#include "bridge/testing/test_grants.h"
#include "bridge/testing/test_loop.h"
#include "bridge/testing/test_tasks.h"

namespace zolvi::bridge::testing {

inline constexpr std::string_view kTestKey = "test-invocation-key";
inline constexpr std::string_view kLocalPage = "http://zolvi.localhost/";

// The answer a call got: resolved with a value, or rejected with one.
struct Answer {
  bool resolved = false;
  nlohmann::json value;
  bool operator==(const Answer&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << (answer.resolved ? "resolved " : "rejected ") << answer.value.dump();
}
inline Answer resolved(nlohmann::json value) { return {true, std::move(value)}; }
inline Answer rejected(nlohmann::json value) { return {false, std::move(value)}; }

// The invocation key as a page's call layer holds it: read back from the
// script text that Bridge::page_scripts() gives first.
inline std::string invocation_key_in(const std::string& call_layer) {
  std::size_t start = call_layer.find("const config = ") + 15;
  std::size_t end = call_layer.find(";\n", start);
  return nlohmann::json::parse(call_layer.substr(start, end - start))["key"];
}

// A call as the page's call layer sends it, answered through callback ids
// `id` (success) and `id + 1` (failure).
inline std::string call_text(std::string_view cmd, const nlohmann::json& payload, std::string_view key,
                             std::uint64_t id = 1) {
  return nlohmann::json{{"cmd", cmd}, {"callback", id}, {"error", id + 1}, {"payload", payload}, {"key", key}}
      .dump();
}

// The application facts of the shipped client.
inline AppFacts client_facts() {
  return AppFacts{"Zolvi", Version::parse("0.2.0").value(), "al.zolvi.app", "nsis"};
}

// A bridge as the client sets it up, its answers going to `loop` and its
// tasks to `tasks`.
inline Bridge::Options client_bridge_options(TestLoop& loop, TestTasks& tasks) {
  return Bridge::Options{.app = client_facts(),
                         .local_host = "zolvi.localhost",
                         .start_url = std::string(kLocalPage),
                         .labels = {"main", "main"},
                         .grants = &test_grant_table(),
                         .post = loop.post(),
                         .post_after = loop.post_after(),
                         .background = tasks.schedule()};
}

// A dispatcher on a TestLoop, with background tasks on a queue of the
// client's size.
class Harness {
 public:
  explicit Harness(const GrantTable* grants = &test_grant_table()) {
    dispatcher = std::make_unique<Dispatcher>(Dispatcher::Options{
        .key = InvocationKey(std::string(kTestKey)),
        .local_host = "zolvi.localhost",
        .start_url = std::string(kLocalPage),
        .grants = grants,
        .resources = resources,
        .post = loop.post(),
        .post_after = loop.post_after(),
        .background = tasks.schedule(),
        .warn = [this](const std::string& line) { warnings.push_back(line); },
    });
  }
  // Registers the built-in operation sets, with the shipped client's facts.
  void add_builtin_sets() {
    for (OperationSet& set : builtin_operation_sets(client_facts())) {
      EXPECT_TRUE(dispatcher->add(std::move(set)).ok());
    }
  }

  static std::string message(std::string_view cmd, const nlohmann::json& payload,
                             std::string_view key = kTestKey) {
    return nlohmann::json{{"cmd", cmd}, {"callback", 1}, {"error", 2}, {"payload", payload}, {"key", key}}
        .dump();
  }

  Caller caller(std::string_view url = kLocalPage, std::uint64_t context = 1) const {
    return Caller{std::string(url), "main", "main", context};
  }

  // Makes one call and waits for its answer.
  Answer call(std::string_view cmd, const nlohmann::json& payload = nlohmann::json::object(),
              std::string_view url = kLocalPage, std::uint64_t context = 1) {
    std::size_t before = loop.delivered.size();
    dispatcher->handle(message(cmd, payload), caller(url, context), loop.deliver());
    if (!loop.run_until(before + 1)) return rejected("no answer");
    const nlohmann::json& last = loop.delivered[before];
    return Answer{last["id"] == 1, nlohmann::json::parse(last["json"].get<std::string>())};
  }

  TestLoop loop;
  std::shared_ptr<ResourceTables> resources = std::make_shared<ResourceTables>();
  std::vector<std::string> warnings;
  // Before the dispatcher, so that the operations go first and none starts
  // a task while the queue's end waits for the running ones.
  TestTasks tasks;
  std::unique_ptr<Dispatcher> dispatcher;
};

}  // namespace zolvi::bridge::testing
