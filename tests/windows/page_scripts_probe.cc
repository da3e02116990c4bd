// Prints, as a JSON array, the scripts the WebView2 backend puts into every
// document for a bridge set up as the client sets up its own (the compiled
// grant table, the bridge's binding): the binding shim first, then the
// bridge's page scripts. The Wine tests run them in Node.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "bridge/bridge.h"
#include "bridge/grants.h"
#include "bridge/testing/test_grants.h"
#include "platform/windows/binding_shim.h"

int main() {
  using namespace zolvi;
  auto version = Version::parse("0.2.0");
  if (!version) return 2;
  bridge::Bridge bridge(bridge::Bridge::Options{
      .app = {"Zolvi", *version, "com.example.zolvi", "nsis"},
      .local_host = "zolvi.localhost",
      .start_url = "http://zolvi.localhost/",
      .labels = {"main", "main"},
      .global = bridge::GlobalBridge::kOn,
      .grants = &bridge::testing::test_grant_table(),
      .post = [](std::function<void()>) {},
      .post_after = [](std::chrono::milliseconds, std::function<void()>) {},
  });
  const std::string bindings[] = {std::string(bridge::kBridgeBinding)};
  const nlohmann::json scripts = platform::scripts_for_every_document(bindings, bridge.page_scripts());
  std::printf("%s\n", scripts.dump().c_str());
  return 0;
}
