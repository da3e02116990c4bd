#include "app/start_up.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "app/app.h"
#include "app/plugins.h"
#include "base/bundle_type.h"
#include "base/print_line.h"
#include "platform/allocator.h"
#include "platform/command_line.h"
#include "platform/executable_path.h"
#include "platform/temp_folder.h"
#include "platform/thread.h"
#include "platform/uninstall_entry.h"
#include "updater/stale_folders.h"

namespace zolvi::app {

namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;
constexpr int kStartFailure = 101;
// How long the end waits for running tasks: not at all, since their answers
// would reach no page.
constexpr std::chrono::milliseconds kTaskGrace{0};

// What the client tidies at every start, as a task on the host's queue
// beside the start; nothing waits for it, and a client that ends first cuts
// it short (what is left goes at a later start): the updater folders earlier
// updates left in the temporary folder, and the version in the setup
// program's uninstall entry, which an update cut off between putting
// zolvi.exe in place and writing the entry leaves naming the release before.
void start_upkeep(App& app) {
  const ShellConfig& config = app.config();
  app.schedule(
      [product = config.package.name, id = config.identifier, version = config.package.version.to_string()] {
        if (auto temp = platform::temp_folder())
          (void)updater::remove_stale_updater_folders(*temp, product, std::chrono::system_clock::now());
        if (current_bundle_type() != BundleType::kNsis) return;
        if (auto program = platform::current_executable_path())
          (void)platform::correct_uninstall_entry_version(id, *program, version);
      });
}

}  // namespace

Result<ShellConfig> build_config_on_worker(const std::function<Result<ShellConfig>()>& build) {
  std::optional<Result<ShellConfig>> result;
  Status ran = platform::run_on_thread_with_stack(kConfigThreadStack, [&] { result.emplace(build()); });
  if (!ran) return make_error("unable to create thread with 8MiB stack: " + ran.error());
  return std::move(*result);
}

int run(int argc, char** argv) {
  // Before any thread: the configuration's worker is the first.
  platform::share_one_allocator_arena();
  std::vector<std::string> arguments = platform::command_line_arguments(argc, argv);
  std::vector<bridge::Plugin> plugins = client_plugins();

  auto config = build_config_on_worker([] {
    auto built = make_shell_config();
    if (!built)
      return Result<ShellConfig>(
          make_error("failed to create the generated configuration: " + built.error()));
    return built;
  });
  if (!config) {
    print_line(config.error());
    return kStartFailure;
  }

  auto app = App::build(plugins, std::move(*config), std::move(arguments));
  if (!app) {
    print_line("error while running application: " + app.error());
    return kStartFailure;
  }

  start_upkeep(**app);

  auto status = (*app)->run_loop();
  if (!status) print_line(status.error());
  const int code = status ? *status : kStartFailure;
  // One rule for every thread: its owner ends it and joins it before the
  // process ends (app.h lists them). A task cannot be stopped from outside,
  // though, and the window closed means the client ends at once: a task that
  // still runs now (a signature check, a hand-off waiting for the setup
  // program, a call waiting on the desktop, a proxy lookup waiting on a PAC
  // script) is cut by ending the process here, before any teardown it may
  // still use.
  if ((*app)->end_tasks(kTaskGrace) == TaskQueue::Ending::kStillRunning) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  (*app).reset();
  return code;
}

}  // namespace zolvi::app
