// Finds the routes of the updater's requests (proxy_route.h) without holding
// up the thread that asks: the system's answer may take as long as a PAC
// script takes to fetch and run, so it is sought on a thread of the
// resolver's own, which runs only while there are addresses to look up and
// answers all that are waiting with one lookup of the system's.
//
// Nothing is made before the first lookup: no thread, and the system's
// resolver (platform/system_proxy.h) only on the resolver's thread. Every
// request gets a lookup of its own, so a change of the system's settings
// holds from the next request on.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/url.h"
#include "updater/proxy_route.h"

namespace zolvi::updater {

class ProxyResolver {
 public:
  ProxyResolver();
  // Answers none of the lookups still waiting, and does not wait for one
  // that the system is working on: it ends by itself.
  ~ProxyResolver();
  ProxyResolver(const ProxyResolver&) = delete;
  ProxyResolver& operator=(const ProxyResolver&) = delete;

  // `done` gets the routes of `address` once: at once on the caller's thread
  // when the page `chosen` a proxy (the system is not asked), else on the
  // resolver's thread, which `done` must not hold up. Any thread.
  using Done = std::function<void(ProxyRoutes routes)>;
  void resolve(const Url& address, const std::optional<Url>& chosen, Done done);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zolvi::updater
