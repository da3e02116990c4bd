// A small, fixed number of worker threads that run tasks in the order they
// were scheduled: where the client's work that may not run on the main thread
// goes (a signature check, an installer hand-off, a call to the desktop), as
// leveldb's Env::Schedule has one background queue.
//
// The queue owns its workers. They start when tasks first need them, at most
// `workers` of them, each made by the owner's StartThread (the client's is
// platform::start_thread, which keeps signals away from them), and stay until
// the queue ends; a task waits while every worker is busy, so a task that
// blocks holds one worker for as long as it blocks. The owner ends the queue
// once, with end(), or by destroying it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace zolvi {

class TaskQueue {
 public:
  // Makes a thread running the function it is given, or throws
  // std::system_error as std::thread does.
  using StartThread = std::function<std::thread(std::function<void()>)>;

  TaskQueue(std::size_t workers, StartThread start_thread);
  // end() with no limit: waits for the running tasks, however long they take.
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Runs `task` on a worker once the tasks scheduled before it have started.
  // Any thread. Once the queue has begun to end, `task` is destroyed unrun
  // (on the calling thread). When no worker thread can be made and none
  // runs, `task` runs at once on the calling thread rather than never.
  void schedule(std::function<void()> task);

  enum class Ending {
    kJoined,        // every worker has ended and is joined
    kStillRunning,  // a task still ran when `grace` was up
  };
  // Takes no more tasks, destroys those not started, and waits up to `grace`
  // for the running ones. kJoined: every worker is joined. kStillRunning: a
  // task still runs; it cannot be stopped from outside, and the queue's
  // destructor would wait for it. Not from a task; a second call waits again.
  Ending end(std::chrono::milliseconds grace);

  // How many tasks run now, and how many worker threads there are. Any thread.
  std::size_t running() const;
  std::size_t threads() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zolvi
