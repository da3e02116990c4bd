/*
 * Carries HTTP transfers on one background thread that drives a libcurl multi handle. start()
 * prepares a client, and add() puts it with its callback into a queue guarded by the mutex and
 * wakes the thread. run() moves the queue into libcurl, collects finished transfers, and has end()
 * turn the curl code into a result for the callback. Once taken from the queue, an entry belongs
 * to that thread, so the map of active transfers needs no lock; the destructor joins the thread
 * before it touches the map.
 */
#include "updater/transfer_loop.h"

#include <curl/curl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread.h"

namespace zolvi::updater {

struct TransferLoop::Entry {
  std::unique_ptr<HttpClient> client;
  Done done;
};

struct TransferLoop::State {
  CURLM* multi = nullptr;
  std::mutex mutex;
  bool stopping = false;                        // under mutex
  std::vector<std::unique_ptr<Entry>> joining;  // under mutex: added, not yet given to libcurl
  std::thread thread;                           // started with the first request
  std::atomic<std::size_t> running{0};
  std::map<CURL*, std::unique_ptr<Entry>> active;  // the loop's thread only

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Entry>> joined;
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        // Swapping the queue out lets the rest of the pass run without the mutex. end() calls
        // `done` from there, and a `done` that starts another request locks this same mutex in
        // add().
        joined.swap(joining);
      }
      for (auto& entry : joined) {
        CURL* easy = entry->client->easy_handle();
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
          end(std::move(entry), CURLE_FAILED_INIT);
          continue;
        }
        active.emplace(easy, std::move(entry));
      }
      int still_running = 0;
      curl_multi_perform(multi, &still_running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // Both fields are copied out first, because libcurl's message does not survive
        // curl_multi_remove_handle().
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(multi, easy);
        auto found = active.find(easy);
        if (found == active.end()) continue;
        std::unique_ptr<Entry> entry = std::move(found->second);
        active.erase(found);
        end(std::move(entry), code);
      }
      // Wakes for the network, for a request added or the loop ending, and
      // at least once a second for libcurl's own time limits.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  void end(std::unique_ptr<Entry> entry, CURLcode code) {
    Result<HttpResponseHead> result = entry->client->finish(code);
    Done done = std::move(entry->done);
    // The client goes first: `done` may start the next request.
    entry.reset();
    // Lowered before the callback runs, so a `done` that asks running() no longer finds its own
    // request counted.
    running.fetch_sub(1);
    if (done) done(std::move(result));
  }
};

TransferLoop::TransferLoop(ScheduleTask lookups)
    : state_(std::make_unique<State>()), proxies_(std::make_unique<ProxyResolver>(std::move(lookups))) {
  // The client's set-up makes libcurl ready for handles of either kind.
  HttpClient::global_init_once();
  state_->multi = curl_multi_init();
}

TransferLoop::~TransferLoop() {
  proxies_.reset();
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  if (state_->multi) curl_multi_wakeup(state_->multi);
  // Nothing below may move above the join: until the thread ends it still uses `active` and the
  // multi handle. The easy handles then leave the multi handle before their clients are destroyed.
  if (state_->thread.joinable()) state_->thread.join();
  for (auto& [easy, entry] : state_->active) curl_multi_remove_handle(state_->multi, easy);
  state_->active.clear();
  state_->joining.clear();
  if (state_->multi) curl_multi_cleanup(state_->multi);
}

std::size_t TransferLoop::running() const { return state_->running.load(); }

bool TransferLoop::add(std::unique_ptr<Entry> entry) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping || !state_->multi) return false;
    if (!state_->thread.joinable()) {
      try {
        state_->thread = platform::start_thread([state = state_.get()] { state->run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    // Counted before the mutex is released, so the loop's thread cannot finish the request and
    // subtract it first; the counter is unsigned and would wrap below zero.
    state_->running.fetch_add(1);
    state_->joining.push_back(std::move(entry));
  }
  // Without this a poll already waiting could leave the new request unsent for up to 1000 ms.
  curl_multi_wakeup(state_->multi);
  return true;
}

void TransferLoop::start(std::unique_ptr<HttpClient> client, const Url& url, const HttpHeaders& headers,
                         ResponseSink sink, Done done) {
  if (Status prepared = client->prepare(url, headers, std::move(sink)); !prepared)
    return done(prepared.take_error());
  // A copy, because `done` itself moves into the Entry, which add() destroys when it returns
  // false.
  Done fallback = done;  // for when no thread can carry the request
  if (!add(std::make_unique<Entry>(Entry{std::move(client), std::move(done)})))
    fallback(make_error(http_error_text(HttpErrorKind::kBuilder, &url)));
}

}  // namespace zolvi::updater
