// Receives every bridge call from the pages and gives each accepted call
// exactly one answer.
//
// A call arrives as the JSON text the page's call layer (bridge/js/
// call_layer.js) hands to the host's binding:
//   {"cmd": name, "callback": id, "error": id, "payload": args,
//    "options": options, "key": invocation key}
// together with the Caller the host reports. Handling, in this order:
//   1. a wrong or missing invocation key drops the call: one line on standard
//      error (never the keys) and no answer, ever;
//   2. the origin comes from the caller's frame address (origin.h);
//   3. grants for the full name are looked up: a matching deny grant refuses,
//      otherwise the allow grants matching origin and labels are kept;
//   4. a "plugin:" name without a kept grant is refused with
//      "Command <name> not allowed by ACL" (the internal channel-payload
//      fetch is exempt);
//   5. a "plugin:" name goes to its OperationSet; an operation the set lacks
//      (or a name with no set) answers "Command <operation> not found";
//      arguments are checked against the operation's params first;
//   6. any other name would go to the client's own command table, which is
//      empty: "Command <name> not found";
//   7. the handler answers through the call's Responder.
// Messages that are not a JSON object or carry no callback ids cannot be
// answered and are dropped with a line on standard error.
//
// Lives on the main thread: set-up (add) and handle() run there only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/grants.h"
#include "bridge/invocation_key.h"
#include "bridge/operation_set.h"
#include "bridge/page_link.h"
#include "bridge/resource_table.h"

namespace zolvi::bridge {

// Name of the internal operation that fetches a large channel message.
inline constexpr std::string_view kFetchChannelMessage = "plugin:__bridge__|fetch_channel_message";

class Dispatcher {
 public:
  struct Options {
    InvocationKey key;
    std::string local_host;  // host name of the local origin
    std::string start_url;   // the main window's first page
    const GrantTable* grants = nullptr;
    std::shared_ptr<ResourceTables> resources;
    PostFn post;                                            // to the main loop, from any thread
    PostAfterFn post_after;                                 // the same, once a time has passed
    std::function<void(std::function<void()>)> background;  // the host's task queue
    std::function<void(const std::string&)> warn;           // one line for standard error
  };

  enum class Outcome {
    kDropped,     // never answered
    kRefused,     // answered by the bridge with a failure
    kDispatched,  // handed to an operation's handler
  };

  explicit Dispatcher(Options options);

  // Registers an operation set. Fails if a set of its name is registered already.
  Status add(OperationSet set);

  Outcome handle(std::string_view message, const Caller& caller, DeliverFn deliver);

 private:
  Options options_;
  std::map<std::string, OperationSet, std::less<>> sets_;
  std::shared_ptr<ChannelPayloadStore> channel_payloads_ = std::make_shared<ChannelPayloadStore>();
};

}  // namespace zolvi::bridge
