#include "platform/windows/task_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace zolvi::platform {
namespace {

using namespace std::chrono_literals;

// Runs the thread's message loop until `done` or a generous deadline.
bool pump_until(const bool& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    MSG message;
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
  }
  return done;
}

TEST(TaskWindow, TasksFromAnotherThreadRunOnTheLoopInOrderAndTimedOnesAfterTheirDelay) {
  TaskWindow tasks;
  ASSERT_TRUE(tasks.created());
  const DWORD loop_thread = GetCurrentThreadId();
  std::string order;
  bool off_the_loop = false;
  bool done = false;
  auto note = [&](char c) {
    off_the_loop = off_the_loop || GetCurrentThreadId() != loop_thread;
    order += c;
  };
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration timed_after{};
  std::thread worker([&] {
    tasks.post_after(60ms, [&] {
      note('t');
      timed_after = std::chrono::steady_clock::now() - start;
      done = true;
    });
    tasks.post([&] { note('a'); });
    tasks.post([&] { note('b'); });
  });
  worker.join();
  ASSERT_TRUE(pump_until(done));
  EXPECT_EQ(order, "abt");
  EXPECT_FALSE(off_the_loop);
  EXPECT_GE(timed_after, 50ms);  // timers may run a little early, never this early
}

}  // namespace
}  // namespace zolvi::platform
