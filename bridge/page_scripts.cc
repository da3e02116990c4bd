#include "shell/bridge/page_scripts.h"

#include <nlohmann/json.hpp>

#include "shell/bridge/packed_scripts.h"

namespace zolvi::shell {

namespace {

// Where the call layer takes its configuration; it appears once in the file.
constexpr std::string_view kConfigSlot = "__ZOLVI_BRIDGE_CONFIG__";

}  // namespace

std::vector<std::string> bridge_page_scripts(const InvocationKey& key, BridgeLabels labels,
                                             GlobalBridge global) {
  nlohmann::json config = {
      {"key", key.text()},
      {"windowLabel", labels.window},
      {"webviewLabel", labels.webview},
      {"binding", kBridgeBinding},
  };
  std::string call_layer(packed::call_layer());
  // The JSON text is a valid script expression; with every non-ASCII
  // character escaped it cannot end the script early or change its meaning.
  call_layer.replace(call_layer.find(kConfigSlot), kConfigSlot.size(),
                     config.dump(-1, ' ', /*ensure_ascii=*/true));
  if (global == GlobalBridge::kOff) return {std::move(call_layer), std::string(packed::link_hook())};
  return {
      std::move(call_layer),          std::string(packed::bridge()),    std::string(packed::opener()),
      std::string(packed::updater()), std::string(packed::link_hook()),
  };
}

std::string_view bridge_receive_function() { return packed::receive(); }

}  // namespace zolvi::shell
