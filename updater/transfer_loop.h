// One thread that carries every request started on it, all at once, over
// libcurl's multi interface: three hundred checks waiting on a server that
// never answers hold this one thread, not three hundred, and a stalled one
// delays no other. The sinks and the `done` callbacks run on this thread and
// must not block it. The thread starts with the first request. Destroying
// the loop (on any other thread) ends its thread and drops the requests
// still running: their `done` never runs. The system's proxy lookups for its
// requests run elsewhere, as tasks on the queue the loop is made with.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "base/http_header.h"
#include "base/result.h"
#include "base/url.h"
#include "updater/http_client.h"
#include "updater/proxy_resolver.h"

namespace zolvi::updater {

class TransferLoop {
 public:
  // `lookups`: where the routes of its requests are looked up (ProxyResolver):
  // the host's task queue, or in a test or a bench a TaskQueue of its own,
  // made before the loop so that it outlives it.
  explicit TransferLoop(ScheduleTask lookups);
  ~TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Sends `client`'s GET of `url` without a body, streaming the response to
  // `sink`, and returns at once. `done` receives the final response's head
  // (any status) or the client's failure text, on the loop's thread, or at
  // once on the caller's when the request cannot be made (an address that is
  // not http or https: "builder error for url (...)"; likewise when no
  // thread can carry it). `client` is kept until then. Any thread.
  using Done = std::function<void(Result<HttpResponseHead> head)>;
  void start(std::unique_ptr<HttpClient> client, const Url& url, const HttpHeaders& headers,
             ResponseSink sink, Done done);

  // How many requests it carries now. Any thread.
  std::size_t running() const;

  // Where the routes of the requests started on this loop are found
  // (routed_request.h), in tasks on `lookups`, off the loop's thread. It goes
  // first when the loop does, so no route it finds afterwards reaches a loop
  // that has gone.
  ProxyResolver& proxies() { return *proxies_; }

 private:
  struct Entry;
  struct State;
  // False when no thread could be started for it.
  bool add(std::unique_ptr<Entry> entry);
  std::unique_ptr<State> state_;
  std::unique_ptr<ProxyResolver> proxies_;
};

}  // namespace zolvi::updater
