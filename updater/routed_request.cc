#include "updater/routed_request.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "updater/proxy_resolver.h"
#include "updater/proxy_route.h"

namespace zolvi::updater {
namespace {

using Clock = std::chrono::steady_clock;

struct Routed {
  TransferLoop& loop;
  HttpClientOptions options;  // the caller's, before a route is put in
  Url url;
  HttpHeaders headers;
  ResponseSink sink;
  TransferLoop::Done done;
  std::optional<Clock::time_point> deadline;
  ProxyRoutes routes;
  std::size_t next = 0;  // the route to try next
};

void try_next(std::shared_ptr<Routed> routed) {
  const ProxyRoute& route = routed->routes[routed->next++];
  const bool last = routed->next == routed->routes.size();
  HttpClientOptions options = routed->options;
  options.proxy = route.proxy;
  options.proxy_environment =
      route.kind == ProxyRoute::Kind::kDirect ? ProxyEnvironment::kIgnore : ProxyEnvironment::kRead;
  if (routed->deadline) {
    // What the search and the tries before took is gone from the limit.
    options.timeout =
        std::max(std::chrono::milliseconds(0),
                 std::chrono::duration_cast<std::chrono::milliseconds>(*routed->deadline - Clock::now()));
  }
  auto failed_at_proxy = std::make_shared<bool>(false);
  if (!last) options.on_proxy_unreachable = [failed_at_proxy] { *failed_at_proxy = true; };
  auto client = HttpClient::create(std::move(options));
  if (!client) {
    // A proxy the system names that libcurl cannot take is passed over.
    if (!last) return try_next(std::move(routed));
    return routed->done(client.take_error());
  }
  routed->loop.start(std::move(*client), routed->url, routed->headers, routed->sink,
                     [routed, failed_at_proxy](Result<HttpResponseHead> head) {
                       if (!head && *failed_at_proxy) return try_next(routed);
                       routed->done(std::move(head));
                     });
}

}  // namespace

void start_routed(TransferLoop& loop, HttpClientOptions options, const Url& url, const HttpHeaders& headers,
                  ResponseSink sink, TransferLoop::Done done) {
  std::optional<Clock::time_point> deadline;
  if (options.timeout) deadline = Clock::now() + *options.timeout;
  std::optional<Url> chosen = options.proxy;
  auto routed = std::make_shared<Routed>(
      Routed{loop, std::move(options), url, headers, std::move(sink), std::move(done), deadline, {}, 0});
  loop.proxies().resolve(url, chosen, [routed](ProxyRoutes routes) {
    routed->routes = std::move(routes);
    try_next(routed);
  });
}

}  // namespace zolvi::updater
