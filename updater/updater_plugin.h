// The updater's operations as pages reach them through the script bridge:
// "plugin:updater|check" looks for a newer release and keeps a found one in
// the calling web view's resource table as a ReleaseResource.
//
// The set is made once at start-up and registered with the bridge; its
// handlers move their work onto the bridge's background workers and answer
// from there.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/bridge/command_set.h"
#include "shell/bridge/resource_table.h"
#include "updater/update_check.h"

namespace zolvi::updater {

// The resource kind of a found release; the download and install operations
// look it up by the id the check answered with. Immutable once stored.
class ReleaseResource final : public shell::Resource {
 public:
  explicit ReleaseResource(ReleaseHandle release) : release_(std::move(release)) {}
  const ReleaseHandle& release() const { return release_; }

 private:
  ReleaseHandle release_;
};

// The whole check operation for one call: reads the options, builds the
// checker, runs the check and, for a found release, adds it to `table` and
// answers its UpdateMetadata; null when there is no update. Blocks on the
// network: call it off the main thread. Fails with the check's texts.
Result<nlohmann::ordered_json> check_for_update(const AppContext& app, const nlohmann::json& args,
                                                shell::ResourceTable& table);

// The "updater" operation group with "check". `app` is shared, read-only,
// by every call.
shell::CommandSet updater_command_set(std::shared_ptr<const AppContext> app);

}  // namespace zolvi::updater
