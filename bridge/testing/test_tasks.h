// A task queue as the client's host has one, for tests and benches: of the
// client's size, its threads made as the client makes them. Make it before
// what schedules onto it (a dispatcher, a TransferLoop), so that it outlives
// them; its destructor waits for the tasks still running.
#pragma once

#include <functional>
#include <utility>

#include "base/task_queue.h"
#include "platform/thread.h"
#include "platform/web_view_host.h"

namespace zolvi::bridge::testing {

class TestTasks : public TaskQueue {
 public:
  TestTasks() : TaskQueue(platform::WebViewHost::kTaskWorkers, platform::start_thread) {}
  // What the host's schedule() is to the client: the queue, from any thread.
  std::function<void(std::function<void()>)> schedule() {
    return [this](std::function<void()> task) { TaskQueue::schedule(std::move(task)); };
  }
};

}  // namespace zolvi::bridge::testing
