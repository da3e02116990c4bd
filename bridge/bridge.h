// The script bridge as the application sets it up: the invocation key, the
// dispatcher with the grant table and the built-in operation sets, the
// plug-ins and the resource tables of the web views.
//
// Made and used on the main thread. Set-up: add_plugin() for each plug-in in
// order, then page_scripts() for the host to put into every document. The
// host routes calls of the binding kBridgeBinding to handle() and delivers
// each message to the calling context's kBridgeReceiver.
//
// Threads: the bridge starts none. An operation's work that may not run on
// the main thread (continue_in_background) goes to the host's task queue,
// Options::background, which the plug-ins get too (PluginContext); a
// plug-in's waits on the network go to threads of its own (the updater's
// transfer thread). Destroy the bridge before the
// host: from then on nothing reaches the host's post(). Tasks that still run
// then answer nobody; the host's queue ends them.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/builtin_sets.h"
#include "bridge/dispatcher.h"
#include "bridge/grants.h"
#include "bridge/operation_set.h"
#include "bridge/page_scripts.h"
#include "bridge/plugin.h"
#include "bridge/resource_table.h"

namespace zolvi::bridge {

class Bridge {
 public:
  struct Options {
    AppFacts app;
    std::string local_host;  // zolvi::settings::kLocalHost
    std::string start_url;   // the main window's first page
    BridgeLabels labels;     // the labels written into pages: "main", "main"
    GlobalBridge global = GlobalBridge::kOn;
    const GrantTable* grants = nullptr;  // the client passes compiled_grant_table()
    PostFn post;                         // the host's way onto the main loop, from any thread
    PostAfterFn post_after;              // the same, once a time has passed
    PostFn background;                   // the host's task queue, from any thread
    platform::ProgressWindows* progress_windows = nullptr;  // for the plug-ins; none shows nothing
  };

  explicit Bridge(Options options);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers an operation set; fails if one of that name is registered.
  Status add(OperationSet set);

  // Sets up a plug-in (its set-up registers its operations) and keeps its
  // page scripts. Fails with the set-up's reason.
  Status add_plugin(const Plugin& plugin, std::span<const std::string> process_arguments);

  // The scripts for every document, in order, with the key written in. After
  // the plug-ins are added.
  std::vector<std::string> page_scripts() const;

  // One call from a page, as the host's binding received it.
  Dispatcher::Outcome handle(std::string_view payload, const Caller& caller, DeliverFn deliver);

  // The tables of every web view.
  const std::shared_ptr<ResourceTables>& resources() const { return resources_; }

  // The pre-exit clean-up the plug-ins get: empties every resource table, so
  // that nothing held for pages outlives the hand-over to an installer. Any
  // thread; the first run does it, later ones return at once.
  std::function<void()> pre_exit_cleanup() const;

 private:
  class PostGate;
  Options options_;
  InvocationKey key_;
  std::shared_ptr<PostGate> gate_;
  std::shared_ptr<ResourceTables> resources_ = std::make_shared<ResourceTables>();
  std::shared_ptr<std::once_flag> cleaned_up_ = std::make_shared<std::once_flag>();
  std::vector<Plugin> plugins_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace zolvi::bridge
