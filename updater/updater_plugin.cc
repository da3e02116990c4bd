#include "updater/update_plugin.h"

#include <utility>

namespace zolvi::updater {

Result<nlohmann::ordered_json> check_for_update(const AppContext& app, const nlohmann::json& args,
                                                shell::ResourceTable& table) {
  auto options = read_check_options(args);
  if (!options) return options.take_error();
  auto checker = UpdateChecker::build(app, std::move(*options));
  if (!checker) return checker.take_error();
  auto found = checker->check();
  if (!found) return found.take_error();
  if (!*found) return nlohmann::ordered_json(nullptr);

  auto release = std::make_shared<ReleaseResource>(std::move(**found));
  // The date is written before the release is stored, so that a failure
  // leaves nothing behind in the table.
  auto unstored = update_metadata(0, release->release());
  if (!unstored) return unstored.take_error();
  shell::ResourceId rid = table.add(release);
  nlohmann::ordered_json metadata = std::move(*unstored);
  metadata["rid"] = rid;
  return metadata;
}

shell::CommandSet updater_command_set(std::shared_ptr<const AppContext> app) {
  using shell::ParamType;
  using shell::Presence;
  shell::CommandSet set("updater");
  set.add("check",
          {
              {"headers", ParamType::kTextPairList, Presence::kOptional},
              {"timeout", ParamType::kU64, Presence::kOptional},
              {"proxy", ParamType::kText, Presence::kOptional},
              {"target", ParamType::kText, Presence::kOptional},
              {"allowDowngrades", ParamType::kBool, Presence::kOptional},
          },
          [app](shell::Invocation call) {
            std::move(call).continue_in_background([app](shell::Invocation& call) {
              // The answer keeps the member order it was built with.
              call.responder.respond(check_for_update(*app, call.args, *call.resources));
            });
          });
  return set;
}

}  // namespace zolvi::updater
