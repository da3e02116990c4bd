#include "updater/proxy_route.h"

#include <gtest/gtest.h>

namespace zolvi::updater {
namespace {

ProxyRoute direct() { return {ProxyRoute::Kind::kDirect, std::nullopt}; }
ProxyRoute environment() { return {ProxyRoute::Kind::kEnvironment, std::nullopt}; }
ProxyRoute via(const std::string& proxy) { return {ProxyRoute::Kind::kProxy, *Url::parse(proxy)}; }

std::string describe(const ProxyRoutes& routes) {
  std::string text;
  for (const ProxyRoute& route : routes) {
    if (!text.empty()) text += ", ";
    text += route.kind == ProxyRoute::Kind::kDirect        ? "direct"
            : route.kind == ProxyRoute::Kind::kEnvironment ? "environment"
                                                           : route.proxy->href();
  }
  return text;
}

TEST(ProxyRoutes, FollowTheSystemsListUnlessThePageChoseAProxy) {
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    std::optional<platform::ProxyList> system;
    ProxyRoutes expected;
  } cases[] = {
      {"the page's proxy alone",
       "http://127.0.0.1:3128",
       platform::ProxyList{"http://other:1", "direct://"},
       {via("http://127.0.0.1:3128")}},
      {"the page's proxy when the system names none", "socks5://s:1", std::nullopt, {via("socks5://s:1")}},
      {"no system setting", std::nullopt, std::nullopt, {environment()}},
      {"direct", std::nullopt, platform::ProxyList{"direct://"}, {direct()}},
      {"a PAC answer in order",
       std::nullopt,
       platform::ProxyList{"http://a.corp:8080", "http://b.corp:3128", "direct://"},
       {via("http://a.corp:8080"), via("http://b.corp:3128"), direct()}},
      {"an HTTPS proxy", std::nullopt, platform::ProxyList{"https://p.corp:443"}, {via("https://p.corp")}},
      {"SOCKS of either version",
       std::nullopt,
       platform::ProxyList{"socks://s.corp:1080"},
       {via("socks5h://s.corp:1080"), via("socks4a://s.corp:1080")}},
      {"SOCKS5 resolves at the proxy",
       std::nullopt,
       platform::ProxyList{"socks5://s.corp:1080"},
       {via("socks5h://s.corp:1080")}},
      {"SOCKS4 as named",
       std::nullopt,
       platform::ProxyList{"socks4://s.corp:1080", "socks4a://t.corp:1"},
       {via("socks4://s.corp:1080"), via("socks4a://t.corp:1")}},
      {"a sign-in in the address stays",
       std::nullopt,
       platform::ProxyList{"http://user:secret@p.corp:8080"},
       {via("http://user:secret@p.corp:8080")}},
      {"other schemes are left out",
       std::nullopt,
       platform::ProxyList{"ftp://f.corp:21", "http://a.corp:1"},
       {via("http://a.corp:1")}},
      {"repeats are left out",
       std::nullopt,
       platform::ProxyList{"http://a.corp:1", "direct://", "http://a.corp:1", "direct://"},
       {via("http://a.corp:1"), direct()}},
      {"nothing usable goes direct", std::nullopt, platform::ProxyList{"not a url", "http://"}, {direct()}},
      {"an empty list goes direct", std::nullopt, platform::ProxyList{}, {direct()}},
  };
  for (const Case& c : cases) {
    std::optional<Url> chosen;
    if (c.chosen) chosen = *Url::parse(*c.chosen);
    const ProxyRoutes routes = proxy_routes(chosen, c.system);
    EXPECT_EQ(routes, c.expected) << c.name << ": " << describe(routes);
  }
}

}  // namespace
}  // namespace zolvi::updater
