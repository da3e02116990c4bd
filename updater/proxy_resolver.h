// Finds the routes of the updater's requests (proxy_route.h) without holding
// up the thread that asks: the system's answer may take as long as a PAC
// script takes to fetch and run, so it is sought in a task on the host's task
// queue. One such task runs at a time: it runs while there are addresses to
// look up and answers all that are waiting with one lookup of the system's,
// so a PAC script that is slow to come holds one worker, however many
// requests wait for it. The task is the queue's like any other: it ends with
// the queue, and one still running when the client ends is cut with the
// process (app/start_up.cc).
//
// Nothing is made before the first lookup: no task, and the system's
// resolver (platform/system_proxy.h) only in the first task. Every request
// gets a lookup of its own, so a change of the system's settings holds from
// the next request on.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/url.h"
#include "updater/proxy_route.h"

namespace zolvi::updater {

// Where the lookups run: the host's task queue (WebViewHost::schedule), or in
// a test or a bench a TaskQueue of its own that outlives the resolver.
// Called from any thread. A task it drops (a queue that has begun to end) is
// a lookup whose requests get no answer, as at the client's end.
using ScheduleTask = std::function<void(std::function<void()>)>;

class ProxyResolver {
 public:
  explicit ProxyResolver(ScheduleTask schedule);
  // Answers none of the lookups still waiting, and does not wait for one
  // that the system is working on: its task ends once the system answers.
  ~ProxyResolver();
  ProxyResolver(const ProxyResolver&) = delete;
  ProxyResolver& operator=(const ProxyResolver&) = delete;

  // `done` gets the routes of `address` once: at once on the caller's thread
  // when the page `chosen` a proxy (the system is not asked), else in the
  // lookup's task, which `done` must not hold up (on the caller's thread
  // when the queue has no thread to run it on). Any thread.
  using Done = std::function<void(ProxyRoutes routes)>;
  void resolve(const Url& address, const std::optional<Url>& chosen, Done done);

 private:
  struct State;
  const ScheduleTask schedule_;
  std::shared_ptr<State> state_;
};

}  // namespace zolvi::updater
