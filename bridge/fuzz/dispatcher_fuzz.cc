// libFuzzer target: random call messages from random page addresses, fed to
// the client's dispatcher with its compiled grant table and built-in sets.
// Input: the calling frame's address, a line feed, then the call message
// (no line feed: the whole input is the message, from the start page).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/builtin_sets.h"
#include "bridge/dispatcher.h"
#include "bridge/testing/test_grants.h"

namespace {

using namespace zolvi::bridge;

struct Setup {
  Setup() {
    dispatcher = std::make_unique<Dispatcher>(Dispatcher::Options{
        .key = InvocationKey("k"),
        .local_host = "zolvi.localhost",
        .start_url = "http://zolvi.localhost/",
        .grants = &testing::test_grant_table(),
        .resources = resources,
        .post = [this](std::function<void()> fn) { queue.push_back(std::move(fn)); },
        .post_after = {},  // one thread: messages are delivered as they are sent
        .background = [this](std::function<void()> fn) { queue.push_back(std::move(fn)); },
        .warn = [](const std::string&) {},
    });
    for (OperationSet& set : builtin_operation_sets(
             AppFacts{"Zolvi", zolvi::Version::parse("0.2.0").value(), "al.zolvi.app", "nsis"})) {
      (void)dispatcher->add(std::move(set));
    }
  }

  std::shared_ptr<ResourceTables> resources = std::make_shared<ResourceTables>();
  std::deque<std::function<void()>> queue;
  std::unique_ptr<Dispatcher> dispatcher;
  std::size_t delivered = 0;
  std::size_t runs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup* setup = new Setup();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string url =
      newline == std::string_view::npos ? "http://zolvi.localhost/" : std::string(input.substr(0, newline));
  std::string_view message = newline == std::string_view::npos ? input : input.substr(newline + 1);

  setup->dispatcher->handle(message, Caller{url, "main", "main", 1},
                            [](const nlohmann::json& answer) { (void)answer.dump(); });
  while (!setup->queue.empty()) {
    auto fn = std::move(setup->queue.front());
    setup->queue.pop_front();
    fn();
  }
  // Images pile up otherwise.
  if (++setup->runs % 1024 == 0) setup->resources->clear_all();
  return 0;
}
