// The way back from the shell to the execution context that made a call.
//
// Answers and channel messages are JSON data handed to the page's receive
// function (in bridge/js/call_layer.js) in that context; the host turns a
// message into one function call with the JSON as its argument, never into
// script text. Made by the dispatcher on the main thread; shared by the call's
// responder and channels, which may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

namespace zolvi::bridge {

// Hands one message to the calling context. Main thread only. Delivery to a
// context that is gone (the page navigated away) is silently dropped.
using DeliverFn = std::function<void(const nlohmann::json& message)>;

// Runs a function on the main loop. Callable from any thread; functions run in
// the order they were posted.
using PostFn = std::function<void(std::function<void()>)>;

class PageLink {
 public:
  // Must be made on the main thread: that is where delivery happens.
  PageLink(DeliverFn deliver, PostFn post, std::uint64_t context_id)
      : deliver_(std::move(deliver)),
        post_(std::move(post)),
        context_id_(context_id),
        main_thread_(std::this_thread::get_id()) {}

  // Sends `message`: at once when called on the main thread, otherwise posted
  // to the main loop (so messages sent from one thread arrive in order).
  void send(nlohmann::json message) const {
    if (std::this_thread::get_id() == main_thread_) {
      deliver_(message);
      return;
    }
    post_([deliver = deliver_, message = std::move(message)] { deliver(message); });
  }

  // The calling execution context as the host names it.
  std::uint64_t context_id() const { return context_id_; }

 private:
  DeliverFn deliver_;
  PostFn post_;
  std::uint64_t context_id_;
  std::thread::id main_thread_;
};

}  // namespace zolvi::bridge
