#include "base/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace zolvi {
namespace {

using namespace std::chrono_literals;

// A gate that tasks wait at until the test opens it.
class Gate {
 public:
  void open() { opened_.set_value(); }
  void wait() const { waiting_.wait(); }

 private:
  std::promise<void> opened_;
  std::shared_future<void> waiting_ = opened_.get_future().share();
};

// Waits, with a generous bound, until `condition` holds.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 5000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
  return condition();
}

TEST(TaskQueue, StartsNoThreadUntilATaskComesAndNeverMoreThanItsWorkers) {
  TaskQueue queue(3);
  EXPECT_EQ(queue.threads(), 0u);
  Gate gate;
  std::atomic<int> done = 0;
  for (int i = 0; i < 10; ++i)
    queue.schedule([&] {
      gate.wait();
      ++done;
    });
  ASSERT_TRUE(eventually([&] { return queue.running() == 3; }));
  EXPECT_EQ(queue.threads(), 3u);
  gate.open();
  ASSERT_TRUE(eventually([&] { return done == 10; }));
  EXPECT_EQ(queue.threads(), 3u);
  EXPECT_EQ(queue.end(1s), TaskQueue::Ending::kJoined);
  EXPECT_EQ(queue.threads(), 0u);
}

TEST(TaskQueue, ABlockedTaskHoldsOneWorkerAndTheOthersGoOn) {
  TaskQueue queue(2);
  Gate gate;
  std::promise<void> blocked;
  queue.schedule([&] {
    blocked.set_value();
    gate.wait();
  });
  blocked.get_future().wait();
  // With one of two workers blocked, the tasks after it still run, in order.
  std::vector<int> order;
  std::promise<void> last;
  for (int i = 0; i < 5; ++i)
    queue.schedule([&, i] {
      order.push_back(i);
      if (i == 4) last.set_value();
    });
  EXPECT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  gate.open();
}

TEST(TaskQueue, WithEveryWorkerBlockedATaskWaitsForOneToBeFree) {
  TaskQueue queue(2);
  Gate first, second;
  queue.schedule([&] { first.wait(); });
  queue.schedule([&] { second.wait(); });
  ASSERT_TRUE(eventually([&] { return queue.running() == 2; }));
  std::promise<void> ran;
  queue.schedule([&] { ran.set_value(); });
  std::future<void> running = ran.get_future();
  EXPECT_EQ(running.wait_for(100ms), std::future_status::timeout);
  first.open();
  EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
  second.open();
}

TEST(TaskQueue, EndingDropsWhatHasNotStartedAndJoinsOnceTheRunningTasksEnd) {
  TaskQueue queue(1);
  Gate gate;
  std::promise<void> started;
  queue.schedule([&] {
    started.set_value();
    gate.wait();
  });
  started.get_future().wait();
  // What a task holds goes with it, run or not.
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  bool ran = false;
  queue.schedule([&ran, held = std::move(held)] { ran = true; });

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
  TaskQueue queue(4);
  std::atomic<int> done = 0;
  for (int i = 0; i < 4; ++i) queue.schedule([&] { ++done; });
  ASSERT_TRUE(eventually([&] { return done == 4 && queue.running() == 0; }));
  // No grace at all: a worker waiting for work is no task to wait for.
  EXPECT_EQ(queue.end(0ms), TaskQueue::Ending::kJoined);
  EXPECT_EQ(queue.threads(), 0u);
}

TEST(TaskQueue, ItsDestructorWaitsForTheRunningTasks) {
  std::atomic<bool> finished = false;
  {
    TaskQueue queue(1);
    std::promise<void> started;
    queue.schedule([&] {
      started.set_value();
      std::this_thread::sleep_for(100ms);
      finished = true;
    });
    started.get_future().wait();
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace zolvi
