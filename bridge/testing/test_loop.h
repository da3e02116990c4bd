// A minimal main loop for tests and benchmarks: functions posted from any
// thread, at once or after a delay, run on the thread that runs the loop.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "bridge/page_link.h"

namespace zolvi::bridge::testing {

// Functions posted from any thread run on the thread that calls run_until();
// messages delivered to the page are collected in order.
class TestLoop {
 public:
  PostFn post() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
      ++posted;
      ready_.notify_all();
    };
  }

  // Timed functions join the queue once their time has come, when the loop
  // runs (run_until waits for them; run_pending takes those that are due).
  PostAfterFn post_after() {
    return [this](std::chrono::milliseconds delay, std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      timed_.emplace(std::chrono::steady_clock::now() + delay, std::move(fn));
      ++posted;
      ready_.notify_all();
    };
  }

  DeliverFn deliver() {
    return [this](const nlohmann::json& message) { delivered.push_back(message); };
  }

  // The payload of delivered message `i`, read back from its JSON text.
  nlohmann::json payload(std::size_t i) const {
    return nlohmann::json::parse(delivered.at(i)["json"].get<std::string>());
  }

  // Runs posted functions until `count` messages have been delivered in all,
  // or a generous minute has passed (a hung test fails instead of blocking).
  bool run_until(std::size_t count) {
    return run_until([this, count] { return delivered.size() >= count; });
  }

  // The same, until `done` holds.
  bool run_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          queue_due();
          if (!queue_.empty()) break;
          const auto wake = timed_.empty() ? deadline : std::min(deadline, timed_.begin()->first);
          if (ready_.wait_until(lock, wake) == std::cv_status::timeout && wake == deadline) return false;
        }
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
    return true;
  }

  // Runs what is queued now, and the timed functions that are due, without
  // waiting.
  void run_pending() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        queue_due();
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

  std::vector<nlohmann::json> delivered;
  std::size_t posted = 0;  // functions posted, timed or not (under the loop's lock)

 private:
  // Under mutex_.
  void queue_due() {
    const auto now = std::chrono::steady_clock::now();
    while (!timed_.empty() && timed_.begin()->first <= now) {
      queue_.push_back(std::move(timed_.begin()->second));
      timed_.erase(timed_.begin());
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timed_;
};

}  // namespace zolvi::bridge::testing
