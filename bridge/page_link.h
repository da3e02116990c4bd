// The way back from the shell to the execution context that made a call.
//
// Answers and channel messages are JSON data handed to the page's receive
// function (in bridge/js/call_layer.js) in that context; the host turns a
// message into one function call with the JSON as its argument, never into
// script text. Made by the dispatcher on the main thread; shared by the call's
// responder and channels, which may be used from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

namespace zolvi::bridge {

// Hands one message to the calling context. Main thread only. Delivery to a
// context that is gone (the page navigated away) is silently dropped.
using DeliverFn = std::function<void(const nlohmann::json& message)>;

// Runs a function on the main loop. Callable from any thread; functions run in
// the order they were posted.
using PostFn = std::function<void(std::function<void()>)>;

// Runs a function on the main loop once `delay` has passed. Callable from any
// thread.
using PostAfterFn = std::function<void(std::chrono::milliseconds delay, std::function<void()>)>;

// How long a message sent with send_soon() may wait for the ones after it:
// a stream of them then wakes the main loop at most once in this time rather
// than once a message (a download's progress arrives every few tens of
// microseconds).
inline constexpr std::chrono::milliseconds kSoonMessageWait{4};

class PageLink {
 public:
  // Must be made on the main thread: that is where delivery happens. Without
  // `post_after`, send_soon() is send().
  PageLink(DeliverFn deliver, PostFn post, PostAfterFn post_after, std::uint64_t context_id);
  PageLink(DeliverFn deliver, PostFn post, std::uint64_t context_id)
      : PageLink(std::move(deliver), std::move(post), nullptr, context_id) {}

  // Sends `message`: at once when called on the main thread, otherwise posted
  // to the main loop. Messages from one thread arrive in the order sent, by
  // either function.
  void send(nlohmann::json message) const;

  // send() for a message that may wait up to kSoonMessageWait, to share the
  // main loop's wake-up with the messages sent after it.
  void send_soon(nlohmann::json message) const;

  // The calling execution context as the host names it.
  std::uint64_t context_id() const { return context_id_; }

 private:
  struct Outbox;
  void send_from_worker(nlohmann::json message, bool soon) const;

  DeliverFn deliver_;
  PostFn post_;
  PostAfterFn post_after_;
  std::uint64_t context_id_;
  std::thread::id main_thread_;
  std::shared_ptr<Outbox> outbox_;
};

}  // namespace zolvi::bridge
