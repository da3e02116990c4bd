// The application: the built configuration, the web view host, the script
// bridge with its plug-ins, and the main window.
//
// Made by the start-up (start_up.h) once the configuration is built; lives
// on the main thread until the process ends. Everything here runs on the
// main thread unless a comment says otherwise.
//
// Threads: besides the main thread, the host's task queue (the calls' tasks,
// the start's upkeep, the updater's proxy lookups), the threads the
// plug-ins' operation sets own (the updater's transfer thread) and the
// desktop's thread of the progress windows. Each ends with its owner, in the
// order the members below go: the bridge with the operation sets first, then
// the host with its task queue, then the progress windows.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell_config.h"
#include "base/result.h"
#include "bridge/bridge.h"
#include "bridge/plugin.h"
#include "content/local_content.h"
#include "platform/progress_window.h"
#include "platform/web_view_host.h"
#include "platform/web_view_runtime.h"

namespace zolvi::app {

class App {
 public:
  // The application around a built configuration: the bridge with its
  // built-in sets, then each plug-in set up in order (a failure stops the
  // start with "failed to set up the plug-in settings entry "<name>":
  // <reason>"), then the one look for an installed web view runtime.
  static Result<std::unique_ptr<App>> build(const std::vector<bridge::Plugin>& plugins, ShellConfig config,
                                            std::vector<std::string> arguments);
  ~App();

  const ShellConfig& config() const { return config_; }

  // The process's command-line arguments, the program path first. The client
  // gives them no meaning; the updater passes them on to the installer.
  const std::vector<std::string>& arguments() const { return arguments_; }

  // The local origin ("http://" + the local host name) and a window's first
  // address under it.
  const std::string& local_origin() const { return local_origin_; }
  std::string start_url(const WindowSpec& window) const;

  // Runs the loop until the client ends, opening every window of the
  // configuration once it is ready; returns the exit status or the message
  // of a failure.
  Result<int> run_loop();

  // Runs `task` on the host's task queue, beside the start and the loop; it
  // ends with the queue (end_tasks). Any thread.
  void schedule(std::function<void()> task);

  // After run_loop: ends the host's task queue, dropping tasks not started;
  // kStillRunning when a task still runs once `grace` is up (see
  // WebViewHost::end_tasks).
  TaskQueue::Ending end_tasks(std::chrono::milliseconds grace);

 private:
  App(ShellConfig config, std::vector<std::string> arguments);
  Status open_windows();

  ShellConfig config_;
  std::vector<std::string> arguments_;
  std::string local_origin_;
  std::optional<platform::WebViewRuntime> runtime_;
  std::unique_ptr<content::LocalContentHandler> local_content_;
  // Before host_ and bridge_: the operations that show a window go first.
  platform::ProgressWindows progress_windows_;
  platform::WebViewHost host_;
  // After host_: it goes first, so nothing it started reaches a host that is gone.
  std::unique_ptr<bridge::Bridge> bridge_;
};

}  // namespace zolvi::app
