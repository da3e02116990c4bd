#include "shell/bridge/dispatcher.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <vector>

#include "shell/bridge/origin.h"

namespace zolvi::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Page-side callback ids are small unsigned integers that JavaScript numbers
// hold exactly.
bool read_callback_id(const nlohmann::json& message, const char* key, std::uint64_t& out) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return out <= (std::uint64_t{1} << 53);
}

CommandSet internal_commands() {
  CommandSet set("__bridge__");
  set.add("fetch_channel_message", {{"channel", ParamType::kU64}, {"index", ParamType::kU64}},
          [](Invocation call) {
            auto channel = call.args.at("channel").get<std::uint64_t>();
            auto index = call.args.at("index").get<std::uint64_t>();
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
  sets_.emplace("__bridge__", internal_commands());
}

Status Dispatcher::add(CommandSet set) {
  std::string group = set.group();
  if (!sets_.emplace(group, std::move(set)).second) {
    return make_error("the operation group `" + group + "` is registered twice");
  }
  return {};
}

Dispatcher::Outcome Dispatcher::handle(std::string_view text, const Caller& caller, DeliverFn deliver) {
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) {
    options_.warn("dropped a bridge call that is not a JSON object");
    return Outcome::kDropped;
  }

  // 1. The invocation key.
  auto key = message.find("key");
  if (key == message.end() || !key->is_string() ||
      !options_.key.matches(key->get_ref<const std::string&>())) {
    options_.warn("dropped a bridge call with a wrong invocation key");
    return Outcome::kDropped;
  }
  CallbackIds ids;
  if (!read_callback_id(message, "callback", ids.resolve) ||
      !read_callback_id(message, "error", ids.reject)) {
    options_.warn("dropped a bridge call without callback ids");
    return Outcome::kDropped;
  }
  auto link = std::make_shared<const PageLink>(std::move(deliver), options_.post, caller.context_id);
  auto refuse = [&](std::string text) {
    link->send(callback_message(ids.reject, page_json_text(nlohmann::json(std::move(text)))));
    return Outcome::kRefused;
  };
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return refuse("the operation name of a call must be a text");
  const std::string& name = cmd->get_ref<const std::string&>();

  // 2. The origin, from the runtime's address of the calling frame.
  CallOrigin origin = classify_origin(caller.frame_url, options_.local_host, options_.start_url);

  // 3. Grants: deny entries first, then the allow entries that match.
  GrantQuery query{origin, caller.frame_url, caller.window_label, caller.webview_label};
  std::vector<const Grant*> grants;
  bool denied = false;
  if (const GrantEntry* entry = options_.grants ? options_.grants->find(name) : nullptr) {
    denied = std::any_of(entry->deny.begin(), entry->deny.end(),
                         [&](const Grant& grant) { return grant_applies(grant, query); });
    if (!denied) {
      for (const Grant& grant : entry->allow) {
        if (grant_applies(grant, query)) grants.push_back(&grant);
      }
    }
  }

  bool is_plugin = std::string_view(name).substr(0, kPluginPrefix.size()) == kPluginPrefix;
  // 6. The client's own command table is empty.
  if (!is_plugin) return refuse("Command " + name + " not found");

  // 4. Nothing granted.
  if ((denied || grants.empty()) && name != kFetchChannelMessage) {
    return refuse("Command " + name + " not allowed by ACL");
  }

  // 5. The group's handler.
  std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
  std::size_t bar = rest.find('|');
  std::string_view group = rest.substr(0, bar);
  std::string operation(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));
  auto set = bar == std::string_view::npos ? sets_.end() : sets_.find(group);
  const Operation* op = set == sets_.end() ? nullptr : set->second.find(operation);
  if (!op) return refuse("Command " + operation + " not found");

  nlohmann::json args = message.contains("payload") ? std::move(message["payload"]) : nlohmann::json();
  if (Status checked = check_arguments(args, op->params, name); !checked) return refuse(checked.error());

  std::vector<const Scope*> scopes;
  for (const Grant* grant : grants) {
    if (grant->scope && std::find(scopes.begin(), scopes.end(), grant->scope) == scopes.end()) {
      scopes.push_back(grant->scope);
    }
  }
  nlohmann::json options = message.contains("options") ? std::move(message["options"]) : nlohmann::json();
  Invocation call{
      .name = name,
      .operation = std::move(operation),
      .args = std::move(args),
      .options = std::move(options),
      .caller = caller,
      .origin = origin,
      .grants = std::move(grants),
      .scopes = std::move(scopes),
      .resources = options_.resources ? options_.resources->for_webview(caller.webview_label) : nullptr,
      .responder = Responder(link, ids, name),
      .link = link,
      .channel_payloads = channel_payloads_,
      .background = options_.background,
  };
  Responder responder = call.responder;
  try {
    op->handler(std::move(call));
  } catch (const std::exception& error) {
    // A handler is not meant to throw; the page still gets its one answer.
    responder.reject(name + " failed: " + error.what());
  }
  return Outcome::kDispatched;
}

}  // namespace zolvi::shell
