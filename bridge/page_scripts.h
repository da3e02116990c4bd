// The bridge scripts that the web view runs in every document, local or
// remote, before the document's own scripts.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invocation_key.h"
#include "bridge/plugin.h"

namespace zolvi::bridge {

// The global function through which pages send calls (the host's binding),
// and the one the host calls in a page to hand it a message as JSON data.
inline constexpr std::string_view kBridgeBinding = "__zolviBridge";
inline constexpr std::string_view kBridgeReceiver = "__zolviReceive";

struct BridgeLabels {
  std::string_view window;   // "main"
  std::string_view webview;  // "main"
};

// Whether pages get the global ScriptBridge object with its members.
enum class GlobalBridge { kOn, kOff };

// The scripts in the order pages run them: the call layer (with the key, the
// labels, the binding and the receiver written in as JSON), ScriptBridge with
// its built-in operation sets, each plug-in's member in plug-in order, then every
// plug-in's document scripts. With GlobalBridge::kOff only the call layer and
// the document scripts. Called once at start-up.
std::vector<std::string> bridge_page_scripts(const InvocationKey& key, BridgeLabels labels,
                                             GlobalBridge global, std::span<const Plugin> plugins);

}  // namespace zolvi::bridge
