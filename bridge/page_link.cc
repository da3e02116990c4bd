#include "bridge/page_link.h"

#include <mutex>
#include <utility>
#include <vector>

namespace zolvi::bridge {

using Clock = std::chrono::steady_clock;

// Messages sent off the main thread wait here for the main loop, which takes
// all of them with one wake-up.
struct PageLink::Outbox {
  std::mutex mutex;
  std::vector<nlohmann::json> messages;
  bool wake_pending = false;    // a drain is posted and has not run yet
  bool wake_immediate = false;  // ... and it was posted to run at once
  Clock::time_point last_wake;  // when the last drain was posted for

  std::vector<nlohmann::json> take() {
    std::lock_guard lock(mutex);
    wake_pending = false;
    return std::exchange(messages, {});
  }
};

PageLink::PageLink(DeliverFn deliver, PostFn post, PostAfterFn post_after, std::uint64_t context_id)
    : deliver_(std::move(deliver)),
      post_(std::move(post)),
      post_after_(std::move(post_after)),
      context_id_(context_id),
      main_thread_(std::this_thread::get_id()),
      outbox_(std::make_shared<Outbox>()) {}

void PageLink::send(nlohmann::json message) const {
  if (std::this_thread::get_id() != main_thread_) return send_from_worker(std::move(message), false);
  // What a worker sent before goes first.
  for (const nlohmann::json& waiting : outbox_->take()) deliver_(waiting);
  deliver_(message);
}

void PageLink::send_soon(nlohmann::json message) const {
  if (std::this_thread::get_id() != main_thread_ && post_after_)
    return send_from_worker(std::move(message), true);
  send(std::move(message));
}

void PageLink::send_from_worker(nlohmann::json message, bool soon) const {
  std::lock_guard lock(outbox_->mutex);
  outbox_->messages.push_back(std::move(message));
  if (outbox_->wake_pending && (soon || outbox_->wake_immediate)) return;
  const Clock::time_point now = Clock::now();
  auto drain = [deliver = deliver_, outbox = outbox_] {
    for (const nlohmann::json& waiting : outbox->take()) deliver(waiting);
  };
  // A message that may wait shares the wake-up of the last drain's interval;
  // one that may not goes at once, with whatever waits before it.
  if (soon && now < outbox_->last_wake + kSoonMessageWait) {
    const Clock::time_point at = outbox_->last_wake + kSoonMessageWait;
    outbox_->wake_pending = true;
    outbox_->wake_immediate = false;
    outbox_->last_wake = at;
    post_after_(std::chrono::ceil<std::chrono::milliseconds>(at - now), std::move(drain));
    return;
  }
  outbox_->wake_pending = true;
  outbox_->wake_immediate = true;
  outbox_->last_wake = now;
  post_(std::move(drain));
}

}  // namespace zolvi::bridge
