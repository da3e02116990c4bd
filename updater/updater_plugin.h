// The updater as a plug-in of the script bridge: its operations as pages
// reach them ("plugin:updater|check" looks for a newer release and keeps a
// found one in the calling web view's resource table), its page script (the
// `updater` member of ScriptBridge) and its settings, which it builds from
// the compiled-in values and checks at set-up.
//
// Every operation moves its work onto a thread of its own and answers from
// there.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bridge/operation_set.h"
#include "bridge/plugin.h"
#include "bridge/resource_table.h"
#include "updater/update_checker.h"

namespace zolvi::updater {

// The plug-in the application registers, with the settings it reads and
// checks at set-up (the compiled-in ones unless a test gives others).
bridge::Plugin plugin(nlohmann::json settings = shipped_updater_settings());

// The whole check operation for one call: reads the options, builds the
// checker, runs the check and, for a found release, adds it to `table` and
// answers its UpdateMetadata; null when there is no update. Blocks on the
// network: call it off the main thread. Fails with the check's texts.
Result<nlohmann::ordered_json> check_for_update(const UpdaterContext& updater, const nlohmann::json& args,
                                                bridge::ResourceTable& table);

// The "updater" operation set. `updater` is shared, read-only, by every call.
bridge::OperationSet updater_operation_set(std::shared_ptr<const UpdaterContext> updater);

}  // namespace zolvi::updater
