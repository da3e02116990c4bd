#include "updater/proxy_route.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace zolvi::updater {
namespace {

void add_proxy(ProxyRoutes& routes, std::string_view scheme, const Url& entry) {
  // The rest of the entry (user, password, host and port) stays as given.
  const std::string rest = entry.href().substr(entry.scheme().size());
  auto proxy = Url::parse(std::string(scheme) + rest);
  if (!proxy || !proxy->host() || proxy->host()->empty()) return;
  ProxyRoute route{ProxyRoute::Kind::kProxy, std::move(*proxy)};
  if (std::find(routes.begin(), routes.end(), route) == routes.end()) routes.push_back(std::move(route));
}

void add_entry(ProxyRoutes& routes, const std::string& text) {
  auto entry = Url::parse(text);
  if (!entry) return;
  const std::string& scheme = entry->scheme();
  if (scheme == "direct") {
    const ProxyRoute direct{ProxyRoute::Kind::kDirect, std::nullopt};
    if (std::find(routes.begin(), routes.end(), direct) == routes.end()) routes.push_back(direct);
  } else if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a") {
    add_proxy(routes, scheme, *entry);
  } else if (scheme == "socks5" || scheme == "socks5h") {
    add_proxy(routes, "socks5h", *entry);
  } else if (scheme == "socks") {
    add_proxy(routes, "socks5h", *entry);
    add_proxy(routes, "socks4a", *entry);
  }
}

}  // namespace

ProxyRoutes proxy_routes(const std::optional<Url>& chosen, const std::optional<platform::ProxyList>& system) {
  if (chosen) return {ProxyRoute{ProxyRoute::Kind::kProxy, *chosen}};
  if (!system) return {ProxyRoute{ProxyRoute::Kind::kEnvironment, std::nullopt}};
  ProxyRoutes routes;
  for (const std::string& entry : *system) add_entry(routes, entry);
  if (routes.empty()) routes.push_back(ProxyRoute{ProxyRoute::Kind::kDirect, std::nullopt});
  return routes;
}

}  // namespace zolvi::updater
