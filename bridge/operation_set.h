// How an operation set plugs into the script bridge.
//
// Words: an operation set is a named collection of operations, reached as
// "plugin:<set>|<operation>": a built-in one, or the one a plug-in (plugin.h:
// the link opener, the updater) brings with its page scripts. A permission
// set is a named list of permissions in a set's manifest ("sets" there; the
// manifest's "group" member names its operation set).
//
// An operation set (OperationSet) describes each of its operations: its name,
// the arguments it takes with their JSON types, and a handler. The shell registers the set with the
// dispatcher at start-up, before the first page loads; pages then reach the
// operations as "plugin:<set>|<operation>" wherever the grant table allows.
//
// The dispatcher checks the arguments before a handler runs: the arguments
// must be a JSON object, every required one present, and every declared one
// of its declared type (an optional argument may also be absent or null;
// nulls of optional arguments are removed). Undeclared members are passed on
// untouched. A refusal reads, for example,
//   "invalid argument `timeout` of plugin:updater|check: expected an unsigned
//    64-bit integer, got a text"
//
// Handlers run on the main thread and must not block it. Work that keeps a
// processor busy or waits on the system (a signature check, an installer
// hand-off, a call to the desktop's file manager) moves on with
// continue_in_background(), onto the host's task queue: a few workers shared
// by every operation, so a task that blocks holds one of them for as long as
// it blocks. Waiting on the network belongs on a thread that waits for many
// requests at once (the updater's transfer thread), not in a task. Every call
// gets exactly one answer through its Responder, from any thread.
//
//   OperationSet set("example");
//   set.add("digest", {{"rid", ParamType::kU32}}, [](Invocation call) {
//     std::move(call).continue_in_background([](Invocation& call) {
//       call.responder.respond(digest_of(call));  // off the main thread
//     });
//   });
//   set.add_sync("size", {{"rid", ParamType::kU32}}, [](const Invocation& call) -> Result<nlohmann::json> {
//     auto image = call.resources->get<Image>(call.args["rid"]);
//     if (!image) return image.take_error();
//     return nlohmann::json::array({(*image)->width, (*image)->height});
//   });
//   dispatcher.add(std::move(set));
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/channel.h"
#include "bridge/grants.h"
#include "bridge/resource_table.h"
#include "bridge/responder.h"

namespace zolvi::bridge {

enum class ParamType {
  kAny,   // any JSON value
  kText,  // a string
  kBool,
  kU32,     // an unsigned integer below 2^32 (resource ids)
  kU64,     // an unsigned integer below 2^64
  kNumber,  // any number
  kObject,
  kList,          // any array
  kTextList,      // an array of strings
  kTextPairList,  // an array of [text, text] arrays (header lists)
  kChannel,       // a page channel reference, "__CHANNEL__:<id>"
};

enum class Presence { kRequired, kOptional };

struct Param {
  std::string name;
  ParamType type;
  Presence presence = Presence::kRequired;
};

// Who made a call, as the host reports it. Nothing here comes from the call's
// own text.
struct Caller {
  std::string frame_url;  // address of the frame owning the calling context
  std::string window_label;
  std::string webview_label;
  std::uint64_t context_id = 0;  // the calling execution context, opaque
};

// One accepted call, handed to its operation's handler.
struct Invocation {
  std::string name;        // full name, "plugin:set|operation"
  std::string operation;   // the part after "|"
  nlohmann::json args;     // checked against the operation's params
  nlohmann::json options;  // the page's call options, or null
  Caller caller;
  CallOrigin origin = CallOrigin::kRemote;
  std::vector<const Grant*> grants;          // the grants that let the call through
  std::vector<const Scope*> scopes;          // the distinct scopes of those grants
  std::shared_ptr<ResourceTable> resources;  // the calling web view's table
  Responder responder;

  // The channel in argument `param` (declared kChannel). Fails when the
  // argument is absent.
  Result<Channel> channel(std::string_view param) const;

  // Moves the call onto the host's task queue and runs `task` with it there,
  // after the tasks queued before it:
  // std::move(call).continue_in_background([](Invocation& call) {...}).
  void continue_in_background(std::function<void(Invocation& call)> task) &&;

  // Set by the dispatcher.
  std::shared_ptr<const PageLink> link;
  std::shared_ptr<ChannelPayloadStore> channel_payloads;
  std::function<void(std::function<void()>)> background;
};

using Handler = std::function<void(Invocation call)>;
using SyncHandler = std::function<Result<nlohmann::json>(const Invocation& call)>;

struct Operation {
  std::string name;
  std::vector<Param> params;
  Handler handler;
};

class OperationSet {
 public:
  explicit OperationSet(std::string name) : name_(std::move(name)) {}

  // Adds an operation; a later one of the same name replaces it.
  OperationSet& add(std::string name, std::vector<Param> params, Handler handler);

  // Adds an operation that answers at once, on the main thread.
  OperationSet& add_sync(std::string name, std::vector<Param> params, SyncHandler handler);

  const std::string& name() const { return name_; }  // "app" in "plugin:app|version"
  const Operation* find(std::string_view operation) const;

 private:
  std::string name_;
  std::map<std::string, Operation, std::less<>> operations_;
};

// Checks `args` against `params` (see the top of this file); `full_name`
// names the operation in the refusal text.
Status check_arguments(nlohmann::json& args, const std::vector<Param>& params, std::string_view full_name);

}  // namespace zolvi::bridge
