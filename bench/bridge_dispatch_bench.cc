// The client's own share of a bridge call: parsing the call, checking the key,
// the origin and the grants, running "plugin:app|version" and writing the
// answer's JSON text, next to a bare parse and write of the same JSON in the
// same run. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "bridge/builtin_sets.h"
#include "bridge/dispatcher.h"
#include "bridge/testing/test_grants.h"

using namespace zolvi::bridge;
using Clock = std::chrono::steady_clock;

int main() {
  constexpr int kCalls = 200000;
  const std::string key(64, 'a');
  Dispatcher dispatcher(Dispatcher::Options{
      .key = InvocationKey(key),
      .local_host = "zolvi.localhost",
      .start_url = "http://zolvi.localhost/",
      .grants = &testing::test_grant_table(),
      .resources = std::make_shared<ResourceTables>(),
      .post = [](std::function<void()> fn) { fn(); },
      .post_after = {},  // everything runs on this thread: nothing waits
      .background = [](std::function<void()> fn) { fn(); },
      .warn = {},
  });
  for (OperationSet& set : builtin_operation_sets(
           AppFacts{"Zolvi", zolvi::Version::parse("0.2.0").value(), "al.zolvi.app", "nsis"}))
    (void)dispatcher.add(std::move(set));
  const std::string message = nlohmann::json{
      {"cmd", "plugin:app|version"},
      {"callback", 12345},
      {"error", 12346},
      {"payload", nlohmann::json::object()},
      {"key", key}}.dump();
  const Caller caller{"http://zolvi.localhost/", "main", "main", 1};

  std::size_t bytes = 0;
  auto deliver = [&bytes](const nlohmann::json& answer) { bytes += answer.dump().size(); };
  auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) dispatcher.handle(message, caller, deliver);
  double dispatch_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls;

  start = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    nlohmann::json parsed = nlohmann::json::parse(message);
    bytes += nlohmann::json{{"id", parsed["callback"]}, {"payload", "0.2.0"}}.dump().size();
  }
  double bare_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls;

  std::printf("dispatch of plugin:app|version: %8.0f ns per call\n", dispatch_ns);
  std::printf("bare JSON parse and answer:     %8.0f ns per call\n", bare_ns);
  std::printf("ratio: %.2f  (%zu answer bytes written)\n", dispatch_ns / bare_ns, bytes);
}
