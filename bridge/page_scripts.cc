#include "bridge/page_scripts.h"

#include <nlohmann/json.hpp>

#include "bridge/packed_scripts.h"

namespace zolvi::bridge {

namespace {

// Where the call layer takes its configuration; it appears once in the file.
constexpr std::string_view kConfigSlot = "__ZOLVI_BRIDGE_CONFIG__";

}  // namespace

std::vector<std::string> bridge_page_scripts(const InvocationKey& key, BridgeLabels labels,
                                             GlobalBridge global, std::span<const Plugin> plugins) {
  nlohmann::json config = {
      {"key", key.text()},         {"windowLabel", labels.window}, {"webviewLabel", labels.webview},
      {"binding", kBridgeBinding}, {"receiver", kBridgeReceiver},
  };
  std::string call_layer(packed::call_layer());
  // The JSON text is a valid script expression; with every non-ASCII
  // character escaped it cannot end the script early or change its meaning.
  call_layer.replace(call_layer.find(kConfigSlot), kConfigSlot.size(),
                     config.dump(-1, ' ', /*ensure_ascii=*/true));

  std::vector<std::string> scripts{std::move(call_layer)};
  if (global == GlobalBridge::kOn) {
    scripts.emplace_back(packed::bridge());
    for (const Plugin& plugin : plugins) {
      if (!plugin.member_script.empty()) scripts.emplace_back(plugin.member_script);
    }
  }
  for (const Plugin& plugin : plugins) {
    for (std::string_view script : plugin.document_scripts) scripts.emplace_back(script);
  }
  return scripts;
}

}  // namespace zolvi::bridge
