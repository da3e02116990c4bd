/*
 * Takes a page's call from JSON text to a handler, or turns it away. handle() checks in a fixed
 * order: the key, the callback ids, the operation name, the grants for the caller's origin and
 * labels, then the registered operation and its arguments. A call that fails at the key or the
 * callback ids is dropped with a warning and no answer; one that fails later is refused through
 * its error callback. Handlers come from sets_, which the constructor and add() fill.
 */
#include "bridge/dispatcher.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <vector>

#include "bridge/origin.h"

namespace zolvi::bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Page-side callback ids are small unsigned integers that JavaScript numbers
// hold exactly.
bool read_callback_id(const nlohmann::json& message, const char* key, std::uint64_t& out) {
  auto it = message.find(key);
  // Negative numbers, fractions and texts fail here: -1, 1.5 and "1". The limit below is itself
  // allowed, so 9007199254740992 passes and 9007199254740993 does not.
  if (it == message.end() || !it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return out <= (std::uint64_t{1} << 53);
}

OperationSet internal_commands() {
  OperationSet set("__bridge__");
  set.add("fetch_channel_message", {{"channel", ParamType::kU64}, {"index", ParamType::kU64}},
          [](Invocation call) {
            auto channel = call.args.at("channel").get<std::uint64_t>();
            auto index = call.args.at("index").get<std::uint64_t>();
            // The context id comes from the caller and not from the arguments, so a page cannot
            // ask for another context's message. take() also removes the message, so a second
            // fetch of the same index is rejected.
            std::optional<std::string> message =
                call.channel_payloads->take(call.caller.context_id, channel, index);
            if (!message) {
              call.responder.reject("no message " + std::to_string(index) + " of channel " +
                                    std::to_string(channel) + " is waiting");
              return;
            }
            call.responder.resolve_json_text(std::move(*message));
          });
  return set;
}

}  // namespace

Dispatcher::Dispatcher(Options options) : options_(std::move(options)) {
  if (!options_.warn) options_.warn = [](const std::string& line) { std::cerr << line << "\n"; };
  // Occupies the name, so a later add() of a set called __bridge__ fails.
  sets_.emplace("__bridge__", internal_commands());
}

Status Dispatcher::add(OperationSet set) {
  std::string name = set.name();
  if (!sets_.emplace(name, std::move(set)).second) {
    return make_error("the operation set `" + name + "` is registered twice");
  }
  return {};
}

namespace {

// A call as the page's call layer sent it, once it can be answered.
struct CallMessage {
  std::string name;
  CallbackIds ids;
  nlohmann::json args;
  nlohmann::json options;
};

enum class Reading { kRead, kNoObject, kWrongKey, kNoCallbacks };

// Step 1: the invocation key, and the callback ids without which no answer
// can reach the page.
Reading read_call(std::string_view text, const InvocationKey& expected, CallMessage& call, bool& has_name) {
  // With exceptions off, malformed text gives a discarded value, which is not an object either, so
  // both cases end in kNoObject.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return Reading::kNoObject;
  auto key = message.find("key");
  if (key == message.end() || !key->is_string() || !expected.matches(key->get_ref<const std::string&>())) {
    return Reading::kWrongKey;
  }
  if (!read_callback_id(message, "callback", call.ids.resolve) ||
      !read_callback_id(message, "error", call.ids.reject)) {
    return Reading::kNoCallbacks;
  }
  auto cmd = message.find("cmd");
  // A missing name is noted and not treated as a failure: the callback ids are known by now, so
  // handle() can still answer the page. A missing payload or options member leaves null.
  has_name = cmd != message.end() && cmd->is_string();
  if (has_name) call.name = cmd->get<std::string>();
  if (auto payload = message.find("payload"); payload != message.end()) call.args = std::move(*payload);
  if (auto options = message.find("options"); options != message.end()) call.options = std::move(*options);
  return Reading::kRead;
}

// Step 3: the grants of `name` that let this caller through; none when a
// deny grant applies.
std::vector<const Grant*> matching_grants(const GrantTable* table, const std::string& name,
                                          const GrantQuery& caller) {
  std::vector<const Grant*> grants;
  const GrantEntry* entry = table ? table->find(name) : nullptr;
  if (!entry) return grants;
  for (const Grant& grant : entry->deny) {
    // Deny comes before allow and grants is still empty here, so one deny grant that applies
    // outweighs any number of allow grants.
    if (grant_applies(grant, caller)) return grants;
  }
  for (const Grant& grant : entry->allow) {
    if (grant_applies(grant, caller)) grants.push_back(&grant);
  }
  return grants;
}

std::vector<const Scope*> distinct_scopes(const std::vector<const Grant*>& grants) {
  std::vector<const Scope*> scopes;
  for (const Grant* grant : grants) {
    // Compares addresses, not contents, and keeps the order of first sight: grants with the scopes
    // A, none, B, A give A, B.
    if (grant->scope && std::find(scopes.begin(), scopes.end(), grant->scope) == scopes.end()) {
      scopes.push_back(grant->scope);
    }
  }
  return scopes;
}

}  // namespace

Dispatcher::Outcome Dispatcher::handle(std::string_view text, const Caller& caller, DeliverFn deliver) {
  // 1. The invocation key.
  CallMessage message;
  bool has_name = false;
  switch (read_call(text, options_.key, message, has_name)) {
    case Reading::kNoObject:
      options_.warn("dropped a bridge call that is not a JSON object");
      return Outcome::kDropped;
    case Reading::kWrongKey:
      options_.warn("dropped a bridge call with a wrong invocation key");
      return Outcome::kDropped;
    case Reading::kNoCallbacks:
      options_.warn("dropped a bridge call without callback ids");
      return Outcome::kDropped;
    case Reading::kRead:
      break;
  }
  auto link = std::make_shared<const PageLink>(std::move(deliver), options_.post, options_.post_after,
                                               caller.context_id);
  // The early returns below go through here, so a refused call gets one message, on its error
  // callback, with the reason as a JSON string.
  auto refuse = [&](std::string reason) {
    link->send(callback_message(message.ids.reject, page_json_text(nlohmann::json(std::move(reason)))));
    return Outcome::kRefused;
  };
  if (!has_name) return refuse("the operation name of a call must be a text");
  const std::string& name = message.name;

  // 2. The origin, from the runtime's address of the calling frame.
  CallOrigin origin = classify_origin(caller.frame_url, options_.local_host, options_.start_url);

  // 3. The grants that match origin and labels.
  std::vector<const Grant*> grants = matching_grants(
      options_.grants, name, {origin, caller.frame_url, caller.window_label, caller.webview_label});

  const bool is_plugin = std::string_view(name).starts_with(kPluginPrefix);
  // 4. A plug-in or built-in operation that nothing grants.
  if (is_plugin && grants.empty() && name != kFetchChannelMessage) {
    // A deny grant, no matching allow grant and a name absent from the table all give this same
    // text. The fetch operation passes without a grant, since its messages are tied to the
    // caller's context.
    return refuse("Command " + name + " not allowed by ACL");
  }
  // 6. The client's own command table is empty.
  if (!is_plugin) return refuse("Command " + name + " not found");

  // 5. The set's handler, after its argument check.
  std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
  // For "plugin:app|version" rest is "app|version" and bar is 3, which gives the set "app" and the
  // operation "version". Without a bar the operation stays empty and no set is searched, so op is
  // null.
  std::size_t bar = rest.find('|');
  std::string operation(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));
  auto set = bar == std::string_view::npos ? sets_.end() : sets_.find(rest.substr(0, bar));
  const Operation* op = set == sets_.end() ? nullptr : set->second.find(operation);
  if (!op) return refuse("Command " + operation + " not found");
  if (Status checked = check_arguments(message.args, op->params, name); !checked)
    return refuse(checked.error());

  Invocation call{
      .name = name,
      .operation = std::move(operation),
      .args = std::move(message.args),
      .options = std::move(message.options),
      .caller = caller,
      .origin = origin,
      .grants = grants,
      .scopes = distinct_scopes(grants),
      .resources = options_.resources ? options_.resources->for_webview(caller.webview_label) : nullptr,
      .responder = Responder(link, message.ids, name),
      .link = link,
      .channel_payloads = channel_payloads_,
      .background = options_.background,
  };
  // 7. The handler answers through the call's responder.
  Responder responder = call.responder;
  try {
    op->handler(std::move(call));
  } catch (const std::exception& error) {
    // A handler is not meant to throw; the page still gets its one answer.
    responder.reject(name + " failed: " + error.what());
  }
  // Says that the handler was run, not that it succeeded: the answer may be a rejection or still
  // to come from the background.
  return Outcome::kDispatched;
}

}  // namespace zolvi::bridge
