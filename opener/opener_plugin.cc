#include "opener/opener_plugin.h"

#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "opener/open_target.h"
#include "opener/reveal.h"

namespace zolvi::opener {

namespace packed {
std::string_view member_script();  // opener/opener.js
std::string_view link_hook();      // opener/link_hook.js
}  // namespace packed

namespace {

using bridge::Invocation;
using bridge::ParamType;
using bridge::Presence;

// The arguments were checked by the dispatcher against the declarations
// below, so a required text is there and an optional one is a text or absent.
std::string_view text_argument(const Invocation& call, const char* name) {
  return call.args.at(name).get_ref<const std::string&>();
}

std::optional<std::string_view> program_argument(const Invocation& call) {
  auto it = call.args.find("with");
  if (it == call.args.end()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

void answer(const Invocation& call, Status status) {
  if (status) {
    call.responder.resolve(nullptr);
  } else {
    call.responder.reject(status.error());
  }
}

}  // namespace

// Starting a handler, asking the file manager over D-Bus or looking at the
// disk can take long on a busy desktop, so every operation moves off the main
// loop before it does anything.
bridge::OperationSet operation_set() {
  bridge::OperationSet set("opener");
  set.add("open_url", {{"url", ParamType::kText}, {"with", ParamType::kText, Presence::kOptional}},
          [](Invocation call) {
            std::move(call).continue_in_background([](Invocation& call) {
              answer(call, open_url(call.scopes, text_argument(call, "url"), program_argument(call)));
            });
          });
  set.add("open_path", {{"path", ParamType::kText}, {"with", ParamType::kText, Presence::kOptional}},
          [](Invocation call) {
            std::move(call).continue_in_background([](Invocation& call) {
              answer(call, open_path(call.scopes, text_argument(call, "path"), program_argument(call)));
            });
          });
  set.add("reveal_item_in_dir", {{"paths", ParamType::kTextList}}, [](Invocation call) {
    std::move(call).continue_in_background([](Invocation& call) {
      const std::vector<std::string> paths = call.args.at("paths").get<std::vector<std::string>>();
      answer(call, reveal_in_folder(paths));
    });
  });
  return set;
}

bridge::Plugin plugin() {
  return bridge::Plugin{
      .name = "opener",
      .member_script = packed::member_script(),
      .document_scripts = {packed::link_hook()},
      .setup = [](const bridge::PluginContext& context) -> Status {
        return context.bridge.add(operation_set());
      },
  };
}

}  // namespace zolvi::opener
