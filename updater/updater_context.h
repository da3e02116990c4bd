// What the running application gives the updater: the settings, its own
// identity and what the installer hand-off needs from the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/bundle_type.h"
#include "base/result.h"
#include "base/version.h"
#include "platform/progress_window.h"
#include "updater/proxy_resolver.h"
#include "updater/transport.h"
#include "updater/updater_config.h"

namespace zolvi::updater {

// What the running application gives every check and download; read-only,
// shared by every operation of the updater.
struct UpdaterContext {
  UpdaterConfig config;
  Version version;   // the application's version
  std::string name;  // the application's name
  // The running process's command-line arguments, passed on to the installer.
  std::vector<std::string> process_args;
  // The shell's pre-exit clean-up, run before the installer takes over.
  std::function<void()> pre_exit_cleanup;
  // Where a download the user waits on shows its progress; none shows nothing.
  platform::ProgressWindows* progress_windows = nullptr;
  // The host's task queue, from any thread: the system's proxy lookups run
  // there (ProxyResolver). Required by updater_operation_set().
  ScheduleTask background;
  // The running executable's path, or the system's failure to give it.
  std::function<Result<std::string>()> executable_path;
  BundleType bundle = current_bundle_type();
  // What a server may cost every check and download.
  TransportLimits limits;
};

}  // namespace zolvi::updater
