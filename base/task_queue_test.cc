/*
 * Runs the queue with real threads and checks how many workers it makes, in what order tasks start
 * and what ending it does to tasks in each state. Tasks are held at gates or report through
 * promises, so that a test knows which are running before it goes on. Where no such signal exists,
 * it polls the queue's own counters within a bound. Short waits appear only where something must
 * not happen yet or a task must still be busy.
 */
#include "base/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/testing/eventually.h"

namespace zolvi {
namespace {

using namespace std::chrono_literals;

// A gate that tasks wait at until the test opens it.
class Gate {
 public:
  // Once per gate: setting a promise a second time throws. Tasks that arrive after the opening
  // pass straight through.
  void open() { opened_.set_value(); }
  void wait() const { waiting_.wait(); }

 private:
  std::promise<void> opened_;
  // Made from `opened_`, so it has to be declared after it; members are initialised in that order.
  // Shared, because several tasks wait on the same gate.
  std::shared_future<void> waiting_ = opened_.get_future().share();
};

// Threads as the standard library makes them (the client passes
// platform::start_thread, which base cannot reach).
std::thread plain_thread(std::function<void()> work) { return std::thread(std::move(work)); }

// Waits, with a generous bound, until `condition` holds.
using zolvi::testing::eventually;

TEST(TaskQueue, StartsNoThreadUntilATaskComesAndNeverMoreThanItsWorkers) {
  TaskQueue queue(3, plain_thread);
  EXPECT_EQ(queue.threads(), 0u);
  Gate gate;
  std::atomic<int> done = 0;
  for (int i = 0; i < 10; ++i)
    queue.schedule([&] {
      gate.wait();
      ++done;
    });
  // Three tasks stand at the gate and seven are queued, which shows that a backlog does not push
  // the queue past its limit.
  ASSERT_TRUE(eventually([&] { return queue.running() == 3; }));
  EXPECT_EQ(queue.threads(), 3u);
  gate.open();
  ASSERT_TRUE(eventually([&] { return done == 10; }));
  EXPECT_EQ(queue.threads(), 3u);
  EXPECT_EQ(queue.end(1s), TaskQueue::Ending::kJoined);
  // A completed end() takes the workers out of the queue before joining them, so the count falls
  // to zero.
  EXPECT_EQ(queue.threads(), 0u);
}

TEST(TaskQueue, ABlockedTaskHoldsOneWorkerAndTheOthersGoOn) {
  TaskQueue queue(2, plain_thread);
  Gate gate;
  std::promise<void> blocked;
  queue.schedule([&] {
    blocked.set_value();
    gate.wait();
  });
  // The first task must hold its worker before the others are scheduled, so that they share the
  // one left.
  blocked.get_future().wait();
  // With one of two workers blocked, the tasks after it still run, in order.
  std::vector<int> order;
  std::promise<void> last;
  for (int i = 0; i < 5; ++i)
    queue.schedule([&, i] {
      // No lock is needed: only one worker is free, so these tasks run one after another. The
      // promise set by the last one makes the whole vector visible to the test's thread.
      order.push_back(i);
      if (i == 4) last.set_value();
    });
  EXPECT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  gate.open();
}

TEST(TaskQueue, WithEveryWorkerBlockedATaskWaitsForOneToBeFree) {
  TaskQueue queue(2, plain_thread);
  Gate first, second;
  queue.schedule([&] { first.wait(); });
  queue.schedule([&] { second.wait(); });
  ASSERT_TRUE(eventually([&] { return queue.running() == 2; }));
  std::promise<void> ran;
  queue.schedule([&] { ran.set_value(); });
  std::future<void> running = ran.get_future();
  // Running out of time is the expected result here: the third task has no worker until the first
  // gate opens.
  EXPECT_EQ(running.wait_for(100ms), std::future_status::timeout);
  first.open();
  EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
  second.open();
}

TEST(TaskQueue, EndingDropsWhatHasNotStartedAndJoinsOnceTheRunningTasksEnd) {
  TaskQueue queue(1, plain_thread);
  Gate gate;
  std::promise<void> started;
  queue.schedule([&] {
    started.set_value();
    gate.wait();
  });
  started.get_future().wait();
  // What a task holds goes with it, run or not.
  auto held = std::make_shared<int>(0);
  // Watches without owning. The pointer itself is moved into the task below, so it expires as soon
  // as the queue destroys that task.
  std::weak_ptr<int> watch = held;
  bool ran = false;
  queue.schedule([&ran, held = std::move(held)] { ran = true; });

  // The first task is still at the gate when the 50 ms are up. The queue keeps its worker unjoined
  // in that case, which is why one thread is counted below and a second end() can finish the job.
  EXPECT_EQ(queue.end(50ms), TaskQueue::Ending::kStillRunning);
  EXPECT_TRUE(watch.expired()) << "an unstarted task was kept";
  EXPECT_EQ(queue.running(), 1u);
  EXPECT_EQ(queue.threads(), 1u);
  // Scheduled after the end began: never runs.
  queue.schedule([&ran] { ran = true; });

  gate.open();
  EXPECT_EQ(queue.end(10s), TaskQueue::Ending::kJoined);
  EXPECT_EQ(queue.threads(), 0u);
  EXPECT_FALSE(ran);
}

TEST(TaskQueue, IdleWorkersEndAtOnce) {
  TaskQueue queue(4, plain_thread);
  std::atomic<int> done = 0;
  for (int i = 0; i < 4; ++i) queue.schedule([&] { ++done; });
  // Waiting for `done` alone would not do: a task raises it before the queue counts that task as
  // ended, and end() with no grace could then report it as still running.
  ASSERT_TRUE(eventually([&] { return done == 4 && queue.running() == 0; }));
  // No grace at all: a worker waiting for work is no task to wait for.
  EXPECT_EQ(queue.end(0ms), TaskQueue::Ending::kJoined);
  EXPECT_EQ(queue.threads(), 0u);
}

TEST(TaskQueue, MakesEveryWorkerWithItsOwnersStarter) {
  std::atomic<int> made = 0;
  std::mutex mutex;
  std::vector<std::thread::id> made_ids, ran_on;
  TaskQueue queue(2, [&](std::function<void()> work) {
    ++made;
    std::thread thread(std::move(work));
    std::lock_guard lock(mutex);
    // The id is read before the thread is returned, as a thread that has been moved from no longer
    // has it. The lock is shared with the tasks, which record their own ids.
    made_ids.push_back(thread.get_id());
    return thread;
  });
  Gate gate;
  for (int i = 0; i < 4; ++i)
    queue.schedule([&] {
      {
        std::lock_guard lock(mutex);
        ran_on.push_back(std::this_thread::get_id());
      }
      gate.wait();
    });
  // Both running tasks are held at the gate, so the other two have to wait and be taken by these
  // same workers.
  ASSERT_TRUE(eventually([&] { return queue.running() == 2; }));
  gate.open();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return ran_on.size() == 4;
  }));
  EXPECT_EQ(queue.end(10s), TaskQueue::Ending::kJoined);
  EXPECT_EQ(made, 2);
  std::lock_guard lock(mutex);
  for (std::thread::id id : ran_on)
    EXPECT_TRUE(id == made_ids[0] || id == made_ids[1]) << "a task ran on a thread the starter did not make";
}

TEST(TaskQueue, WhenNoWorkerCanBeMadeATaskRunsOnTheCallersThread) {
  TaskQueue queue(2, [](std::function<void()>) -> std::thread {
    // The queue catches std::system_error only. With no worker to fall back on, it takes the task
    // off the queue again and runs it before schedule() returns, so `ran_on` can be read at once.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  std::thread::id ran_on;
  queue.schedule([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(queue.threads(), 0u);
  EXPECT_EQ(queue.end(0ms), TaskQueue::Ending::kJoined);
}

TEST(TaskQueue, ItsDestructorWaitsForTheRunningTasks) {
  std::atomic<bool> finished = false;
  {
    TaskQueue queue(1, plain_thread);
    std::promise<void> started;
    queue.schedule([&] {
      started.set_value();
      std::this_thread::sleep_for(100ms);
      finished = true;
    });
    // Without this wait the destructor could find the task not yet started and drop it, and
    // `finished` would stay false.
    started.get_future().wait();
  }
  // The inner scope has ended the queue by now, so the flag shows that its destructor outlasted
  // the task's 100 ms sleep.
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace zolvi
