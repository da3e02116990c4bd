// One request of the updater over the routes of its address (proxy_route.h):
// the page's proxy when it chose one, else each way the system's settings
// name, in order. A route is left for the next only when the request failed
// at its proxy (not found, not reached, no way through); any other outcome,
// a proxy's refused sign-in among them, is the request's.
//
//   start_routed(loop, transport_options(...), address, headers, sink, done);
#pragma once

#include "base/http_header.h"
#include "base/url.h"
#include "updater/http_client.h"
#include "updater/transfer_loop.h"

namespace zolvi::updater {

// Finds the routes with `loop.proxies()` and carries each try on `loop`.
// `options.proxy` is the page's choice, used alone and as it is; the other
// routes replace it. `options.timeout` bounds the whole request, the search
// for its routes and every try included. `done` gets the outcome of the last
// try, as TransferLoop::start gives it, once: on the loop's thread, the
// resolver's, or the caller's when the request cannot be made. Any thread.
void start_routed(TransferLoop& loop, HttpClientOptions options, const Url& url, const HttpHeaders& headers,
                  ResponseSink sink, TransferLoop::Done done);

}  // namespace zolvi::updater
