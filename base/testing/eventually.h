// For tests that wait on another thread: asks `condition` every `interval`
// until it holds or `limit` has passed, and says whether it holds.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zolvi::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5),
                       std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace zolvi::testing
