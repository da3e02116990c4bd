// The shell's application: start-up, the running client and how it ends.
//
// run() is the whole life of the process (main.cc calls it):
//   1. make the application builder;
//   2. register the plug-ins: the link opener, then the updater;
//   3. build ShellConfig and the asset table on a worker thread with an
//      8 MiB stack while the main thread waits;
//   4. build the application: the bridge's built-in groups, every plug-in's
//      set-up in registration order (a failing one stops the start), and the
//      one check for an installed web view runtime;
//   5. run the event loop and, once it is ready, open every window the
//      configuration creates, on the root of the local origin;
//   6. keep running until the last window is closed.
// Exit status: 0 after the window is closed, 101 after any start-up failure
// (its message on standard error), 128 + the signal after SIGINT or SIGTERM.
//
// Everything here runs on the main thread unless a comment says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/web_view_host.h"
#include "platform/webview_runtime.h"
#include "shell/bridge/bridge.h"
#include "shell/local_content.h"
#include "shell/shell_config.h"

namespace zolvi::shell {

class App;

// What a plug-in gets at set-up: the finished configuration, its own entry of
// the plug-in settings (null when there is none) and the application, to
// register its operations and clean-up with.
struct PluginContext {
  const ShellConfig& config;
  const nlohmann::json& settings;
  App& app;
};

// A plug-in: its name (also the key of its settings entry) and its set-up.
// A set-up failure carries the reason; the start then stops.
struct Plugin {
  std::string name;
  std::function<Status(PluginContext& context)> setup;
};

// Collects the plug-ins before the application is built; their set-up runs
// in the order they were added.
class AppBuilder {
 public:
  AppBuilder& plugin(Plugin plugin);
  const std::vector<Plugin>& plugins() const { return plugins_; }

 private:
  std::vector<Plugin> plugins_;
};

class App {
 public:
  // The application around a built configuration. Sets up each plug-in in
  // order; fails with "failed to set up the plug-in settings entry "<name>":
  // <reason>" at the first that fails.
  static Result<std::unique_ptr<App>> build(const AppBuilder& builder, ShellConfig config,
                                            std::vector<std::string> arguments);

  const ShellConfig& config() const { return config_; }
  platform::WebViewHost& host() { return host_; }

  // The script bridge; plug-ins register their operation groups with it.
  Bridge& bridge() { return *bridge_; }

  // The process's command-line arguments, the program path first. The client
  // gives them no meaning; the updater passes them on to the installer.
  const std::vector<std::string>& arguments() const { return arguments_; }

  // The local origin ("http://" + the local host name) and the main window's
  // first address under it.
  const std::string& local_origin() const { return local_origin_; }
  std::string start_url(const WindowSpec& window) const;

  // Steps run just before the process ends to let an installer replace the
  // client: they release everything held for pages (every resource table is
  // emptied). Any thread may run them; each step runs once.
  void add_pre_exit_cleanup(std::function<void()> step);
  void run_pre_exit_cleanup();

  // Steps 5 and 6: runs the loop until the client ends; returns the exit
  // status or the message of a failure.
  Result<int> run_loop();

 private:
  App(ShellConfig config, std::vector<std::string> arguments);
  Status open_windows();

  ShellConfig config_;
  std::vector<std::string> arguments_;
  std::string local_origin_;
  std::optional<platform::WebViewRuntime> runtime_;
  std::unique_ptr<LocalContentHandler> local_content_;
  platform::WebViewHost host_;
  // After host_: its background tasks end before the host goes.
  std::unique_ptr<Bridge> bridge_;
  std::mutex cleanup_mutex_;
  std::vector<std::function<void()>> cleanup_;
};

// The client's builder: the link opener, then the updater.
AppBuilder client_builder();

// The process: start-up, loop, exit status. Does not return while the client
// runs.
int run(int argc, char** argv);

// Builds the configuration on a worker thread with an 8 MiB stack and waits
// for it. Fails with "unable to create thread with 8MiB stack: <system
// error>", or with the builder's own failure.
Result<ShellConfig> build_config_on_worker(const std::function<Result<ShellConfig>()>& build);

}  // namespace zolvi::shell
