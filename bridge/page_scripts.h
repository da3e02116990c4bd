// The bridge scripts that the web view runs in every document, local or
// remote, before the document's own scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/invocation_key.h"

namespace zolvi::shell {

// Name of the host binding through which pages send calls.
inline constexpr std::string_view kBridgeBinding = "__zolviBridge";

struct BridgeLabels {
  std::string_view window;   // "main"
  std::string_view webview;  // "main"
};

// Whether pages get the global ScriptBridge object with its members.
enum class GlobalBridge { kOn, kOff };

// The scripts in the order pages run them: the call layer (with the key, the
// labels and the binding name written in as JSON), ScriptBridge with its
// built-in groups, the link opener's member, the updater's member, and the
// link hook. With GlobalBridge::kOff only the call layer and the link hook.
// Called once at start-up.
std::vector<std::string> bridge_page_scripts(const InvocationKey& key, BridgeLabels labels,
                                             GlobalBridge global = GlobalBridge::kOn);

// The function declaration the host calls in a page's execution context to
// hand it one message (an answer or a channel message) as its argument.
std::string_view bridge_receive_function();

}  // namespace zolvi::shell
