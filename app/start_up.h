// The process from the entry point to its exit status:
//   1. the plug-ins of the client (plugins.h);
//   2. ShellConfig and the asset table built on a worker thread with an
//      8 MiB stack while the main thread waits;
//   3. the application built: the bridge's built-in sets, every plug-in's
//      set-up in order (a failing one stops the start), the one check for an
//      installed web view runtime;
//   4. the event loop, and, once it is ready, every window the configuration
//      creates, on the root of the local origin;
//   5. running until the last window is closed.
// Exit status: 0 after the window is closed, 101 after any start-up failure
// (its message on standard error), 128 + the signal when the process is
// asked to end.
#pragma once

#include <functional>

#include "app/shell_config.h"
#include "base/result.h"

namespace zolvi::app {

// Does not return while the client runs.
int run(int argc, char** argv);

// Builds the configuration on a worker thread with an 8 MiB stack and waits
// for it. Fails with "unable to create thread with 8MiB stack: <system
// error>", or with the builder's own failure.
Result<ShellConfig> build_config_on_worker(const std::function<Result<ShellConfig>()>& build);

}  // namespace zolvi::app
