// The script bridge as the shell sets it up: the invocation key, the
// dispatcher with the compiled grant table and the built-in operation groups,
// the resource tables of the web views, and the background workers on which
// operations do their slow work.
//
// Made and used on the main thread. The web view host puts page_scripts()
// into every document, routes calls of the binding named kBridgeBinding to
// handle(), and delivers answers by calling bridge_receive_function() in the
// calling context with the message as its argument. Destroy the bridge before
// the host: from then on nothing reaches the host's post(). Destroying it
// does not wait for background tasks still running; they finish on their own
// or end with the process.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/bridge/builtin_commands.h"
#include "shell/bridge/command_set.h"
#include "shell/bridge/dispatcher.h"
#include "shell/bridge/page_scripts.h"
#include "shell/bridge/resource_table.h"

namespace zolvi::shell {

class Bridge {
 public:
  struct Options {
    AppFacts app;
    std::string local_host;  // zolvi::settings::kLocalHost
    std::string start_url;   // the main window's first page
    BridgeLabels labels;     // the labels written into pages: "main", "main"
    GlobalBridge global = GlobalBridge::kOn;
    PostFn post;  // the host's way onto the main loop, from any thread
    int background_threads = 2;
  };

  explicit Bridge(Options options);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers a plug-in's operation group (see command_set.h).
  Status add(CommandSet set);

  // The scripts for every document, in order; the key is written in.
  const std::vector<std::string>& page_scripts() const { return page_scripts_; }

  // One call from a page, as the host's binding received it.
  Dispatcher::Outcome handle(std::string_view payload, const Caller& caller, DeliverFn deliver);

  // The tables of every web view; the pre-exit clean-up calls clear_all().
  const std::shared_ptr<ResourceTables>& resources() const { return resources_; }

 private:
  class PostGate;
  class Workers;
  std::shared_ptr<PostGate> gate_;
  std::unique_ptr<Workers> workers_;
  std::shared_ptr<ResourceTables> resources_ = std::make_shared<ResourceTables>();
  std::vector<std::string> page_scripts_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace zolvi::shell
