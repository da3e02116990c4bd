// A plug-in of the script bridge: an operation set of its own, the page
// scripts that give pages its member of ScriptBridge, and its permission
// manifest (registered with the build by zolvi_add_plugin in
// cmake/zolvi.cmake). The application lists its plug-ins in one place
// (app/plugins.cc) and sets them up in that order at start-up.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/app_facts.h"
#include "platform/progress_window.h"

namespace zolvi::bridge {

class Bridge;

// What a plug-in gets at set-up. Valid for the call only; copy what is kept.
struct PluginContext {
  const AppFacts& app;
  // The process's command-line arguments, the program path first.
  std::span<const std::string> process_arguments;
  // Registers the plug-in's operation set (Bridge::add).
  Bridge& bridge;
  // The bridge's pre-exit clean-up: releases everything held for pages. Any
  // thread may run it just before the process ends; only the first run acts.
  std::function<void()> pre_exit_cleanup;
  // The application's progress indications, for an operation the user waits
  // on; they outlive every operation. None in tests that show nothing.
  platform::ProgressWindows* progress_windows;
  // The host's task queue (Bridge::Options::background), from any thread:
  // for a plug-in's own work off the main thread that belongs to no call.
  // Its tasks end with the queue, or are cut when the client ends.
  std::function<void(std::function<void()>)> background;
};

struct Plugin {
  std::string name;  // its operation set's name: "plugin:<name>|..."
  // Adds the plug-in's member to ScriptBridge; run only where the global
  // bridge object is on. Empty for none.
  std::string_view member_script;
  // Scripts for every document, also with the global bridge object off.
  std::vector<std::string_view> document_scripts;
  // Registers the operations; a failure stops the start with its reason.
  std::function<Status(const PluginContext& context)> setup;
};

}  // namespace zolvi::bridge
