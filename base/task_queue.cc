#include "base/task_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace zolvi {

struct TaskQueue::State {
  State(std::size_t workers, StartThread start) : capacity(workers), start_thread(std::move(start)) {
    this->workers.reserve(capacity);  // so that adding a started worker never throws
  }

  const std::size_t capacity;
  const StartThread start_thread;
  mutable std::mutex mutex;
  std::condition_variable work_ready;       // a task is queued, or the queue ends
  std::condition_variable task_ended;       // for end(): a running task has returned
  std::deque<std::function<void()>> queue;  // under mutex
  std::vector<std::thread> workers;         // under mutex
  std::size_t idle = 0;                     // under mutex: workers waiting for a task
  std::size_t running = 0;                  // under mutex
  bool ending = false;                      // under mutex

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      work_ready.wait(lock, [this] { return ending || !queue.empty(); });
      --idle;
      if (ending) return;
      std::function<void()> task = std::move(queue.front());
      queue.pop_front();
      ++running;
      lock.unlock();
      task();
      task = nullptr;  // what the task held goes before it counts as ended
      lock.lock();
      --running;
      task_ended.notify_all();
    }
  }
};

TaskQueue::TaskQueue(std::size_t workers, StartThread start_thread)
    : state_(std::make_unique<State>(workers, std::move(start_thread))) {}

TaskQueue::~TaskQueue() { end(std::chrono::milliseconds::max()); }

void TaskQueue::schedule(std::function<void()> task) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  if (state.ending) {
    lock.unlock();
    return;  // `task` goes with this frame
  }
  // Queued first: a worker that is just done takes it even while a new one starts.
  state.queue.push_back(std::move(task));
  if (state.idle >= state.queue.size() || state.workers.size() >= state.capacity) {
    state.work_ready.notify_one();
    return;
  }
  try {
    state.workers.push_back(state.start_thread([&state] { state.work(); }));
  } catch (const std::system_error&) {
    if (!state.workers.empty()) return;  // the workers there are take it in turn
    std::function<void()> unrun = std::move(state.queue.back());
    state.queue.pop_back();
    lock.unlock();
    unrun();
  }
}

TaskQueue::Ending TaskQueue::end(std::chrono::milliseconds grace) {
  State& state = *state_;
  std::deque<std::function<void()>> unstarted;
  std::vector<std::thread> workers;
  {
    std::unique_lock lock(state.mutex);
    state.ending = true;
    unstarted.swap(state.queue);
    state.work_ready.notify_all();
    const auto ended = [&state] { return state.running == 0; };
    if (grace == std::chrono::milliseconds::max()) {
      state.task_ended.wait(lock, ended);
    } else if (!state.task_ended.wait_for(lock, grace, ended)) {
      return Ending::kStillRunning;
    }
    workers.swap(state.workers);
  }
  unstarted.clear();  // outside the lock: what they hold may schedule again
  for (std::thread& worker : workers) worker.join();
  return Ending::kJoined;
}

std::size_t TaskQueue::running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

std::size_t TaskQueue::threads() const {
  std::lock_guard lock(state_->mutex);
  return state_->workers.size();
}

}  // namespace zolvi
