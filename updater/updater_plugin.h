// The updater as a plug-in of the script bridge: its operations as pages
// reach them, its page script (the `updater` member of ScriptBridge) and its
// settings, which it builds from the compiled-in values and checks at set-up.
//
//   "plugin:updater|check"      looks for a newer release and keeps a found
//                               one (a ReleaseResource) in the calling web
//                               view's resource table
//   "plugin:updater|download"   downloads and verifies a found release,
//                               reporting progress on the page channel
//                               `onEvent`, and keeps the verified bytes (an
//                               UpdatePayload) in that table
//   "plugin:updater|install"    hands a kept payload to the installer
//   "plugin:updater|download_and_install"  both in one call; nothing is kept
//
// The transfers of every check and download wait together on one thread (a
// TransferLoop, made with the set and ended with it), so that waiting
// requests hold no thread of their own and a stalled server delays no other
// call. A check answers from that thread; the system's proxy lookups (one at
// a time), the signature check of a received package, the install and the
// installer hand-off are tasks on the host's task queue
// (UpdaterContext::background, continue_in_background).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>

#include "base/result.h"
#include "bridge/operation_set.h"
#include "bridge/plugin.h"
#include "bridge/resource_table.h"
#include "updater/download.h"
#include "updater/installer_handoff.h"
#include "updater/transfer_loop.h"
#include "updater/update_checker.h"

namespace zolvi::updater {

// The plug-in the application registers, with the settings it checks at
// set-up (the compiled-in ones unless a test gives others); a failure to
// build them, or settings check_updater_config() refuses, fail the set-up.
bridge::Plugin plugin(Result<UpdaterConfig> settings = shipped_updater_config());

// Where the install operations hand a release's verified bytes. Returns only
// on a failure, whose text the page receives.
using InstallerHandOff = std::function<Status(const UpdaterContext& app, const ReleaseHandle& release,
                                              std::span<const std::uint8_t> verified)>;

struct UpdaterOperationOptions {
  // The hand-off of the install operations; on success it ends the process.
  InstallerHandOff hand_off = hand_off_installer;
};

// The "updater" operation set. `updater` is shared, read-only, by every call.
bridge::OperationSet updater_operation_set(std::shared_ptr<const UpdaterContext> updater,
                                           UpdaterOperationOptions options = {});

}  // namespace zolvi::updater
