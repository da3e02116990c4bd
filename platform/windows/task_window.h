// The way onto the thread of a Win32 message loop: tasks posted from any
// thread run on the thread that made the TaskWindow, from its loop. A
// message-only window receives the wake-ups, so tasks also run while a modal
// loop (a script dialog, a window being moved) has the thread.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace zolvi::platform {

class TaskWindow {
 public:
  // On the loop's thread.
  TaskWindow();
  ~TaskWindow();
  TaskWindow(const TaskWindow&) = delete;
  TaskWindow& operator=(const TaskWindow&) = delete;

  // Whether the window exists; without it no task ever runs.
  bool created() const { return window_ != nullptr; }

  // Any thread; tasks run in the order they were posted.
  void post(std::function<void()> task);

  // Any thread; `task` runs once `delay` has passed (a timer of the window's,
  // set from its own thread).
  void post_after(std::chrono::milliseconds delay, std::function<void()> task);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_tasks();
  void run_timer(UINT_PTR id);

  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;  // a wake-up message is on its way
  // The loop's thread only: the tasks waiting for their timer, by its id.
  std::map<UINT_PTR, std::function<void()>> timed_;
  UINT_PTR next_timer_ = 1;
};

}  // namespace zolvi::platform
