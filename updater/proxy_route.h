// The ways one request of the updater may take to its server, in the order
// to try them: the page's own proxy when it gave one, else what the system's
// settings name for the address (platform/system_proxy.h). Pure; any thread.
#pragma once

#include <optional>
#include <vector>

#include "base/url.h"
#include "platform/system_proxy.h"

namespace zolvi::updater {

struct ProxyRoute {
  enum class Kind {
    kDirect,       // straight to the server, whatever the environment says
    kProxy,        // through `proxy`
    kEnvironment,  // as libcurl reads the *_proxy variables
  };
  Kind kind = Kind::kEnvironment;
  std::optional<Url> proxy;  // with kProxy

  friend bool operator==(const ProxyRoute&, const ProxyRoute&) = default;
};

using ProxyRoutes = std::vector<ProxyRoute>;

// The page's `chosen` proxy alone when there is one: a choice the page made
// is never second-guessed, nor passed over when it fails. Otherwise the
// system's list for the address, each entry one route in its order:
// "direct://" goes direct, an http, https, socks4, socks4a or socks5 proxy is
// taken as named (SOCKS5 with host names resolved by the proxy, as the
// desktop's browser does), "socks://" (version unsaid) tries SOCKS5, then
// SOCKS4a. Entries of another scheme, unreadable ones and repeats are left
// out; a list left empty goes direct. No system answer (`system` none):
// the environment decides, as without a system setting.
ProxyRoutes proxy_routes(const std::optional<Url>& chosen, const std::optional<platform::ProxyList>& system);

}  // namespace zolvi::updater
