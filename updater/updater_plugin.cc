#include "updater/updater_plugin.h"

#include <utility>

#include "bridge/bridge.h"
#include "platform/executable_path.h"

namespace zolvi::updater {

namespace packed {
std::string_view member_script();  // updater/updater.js
}  // namespace packed

Result<nlohmann::ordered_json> check_for_update(const UpdaterContext& updater, const nlohmann::json& args,
                                                bridge::ResourceTable& table) {
  auto options = read_check_options(args);
  if (!options) return options.take_error();
  auto checker = UpdateChecker::build(updater, std::move(*options));
  if (!checker) return checker.take_error();
  auto found = checker->check();
  if (!found) return found.take_error();
  if (!*found) return nlohmann::ordered_json(nullptr);

  auto release = std::make_shared<ReleaseResource>(std::move(**found));
  // The date is written before the release is stored, so that a failure
  // leaves nothing behind in the table.
  auto unstored = update_metadata(0, release->release());
  if (!unstored) return unstored.take_error();
  bridge::ResourceId rid = table.add(release);
  nlohmann::ordered_json metadata = std::move(*unstored);
  metadata["rid"] = rid;
  return metadata;
}

bridge::OperationSet updater_operation_set(std::shared_ptr<const UpdaterContext> updater) {
  using bridge::ParamType;
  using bridge::Presence;
  bridge::OperationSet set("updater");
  set.add("check",
          {
              {"headers", ParamType::kTextPairList, Presence::kOptional},
              {"timeout", ParamType::kU64, Presence::kOptional},
              {"proxy", ParamType::kText, Presence::kOptional},
              {"target", ParamType::kText, Presence::kOptional},
              {"allowDowngrades", ParamType::kBool, Presence::kOptional},
          },
          [updater](bridge::Invocation call) {
            std::move(call).continue_in_background([updater](bridge::Invocation& call) {
              // The answer keeps the member order it was built with.
              call.responder.respond(check_for_update(*updater, call.args, *call.resources));
            });
          });
  return set;
}

bridge::Plugin plugin(nlohmann::json settings) {
  return bridge::Plugin{
      .name = "updater",
      .member_script = packed::member_script(),
      .document_scripts = {},
      .setup = [settings = std::move(settings)](const bridge::PluginContext& context) -> Status {
        auto config = read_updater_config(settings);
        if (!config) return config.take_error();
        auto updater = std::make_shared<UpdaterContext>();
        updater->config = std::move(*config);
        updater->version = context.app.version;
        updater->name = context.app.name;
        updater->process_args.assign(context.process_arguments.begin(), context.process_arguments.end());
        updater->pre_exit_cleanup = context.pre_exit_cleanup;
        updater->executable_path = platform::current_executable_path;
        return context.bridge.add(updater_operation_set(std::move(updater)));
      },
  };
}

}  // namespace zolvi::updater
