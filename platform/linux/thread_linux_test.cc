#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/thread.h"
#include "platform/web_view_host.h"

namespace zolvi::platform {
namespace {

using namespace std::chrono_literals;

sigset_t current_mask() {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

// The asynchronous signals a thread of ours must never take (SIGKILL and
// SIGSTOP cannot be held back by anyone).
constexpr int kAsynchronous[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                 SIGUSR2, SIGCHLD, SIGALRM, SIGPIPE};

void expect_all_held_back(const sigset_t& mask, const char* where) {
  for (int number : kAsynchronous)
    EXPECT_EQ(sigismember(&mask, number), 1) << where << " takes signal " << number;
}

TEST(StartThread, TheThreadTakesNoAsynchronousSignalAndTheCallersMaskStays) {
  const sigset_t before = current_mask();
  sigset_t seen;
  std::thread thread = start_thread([&] { seen = current_mask(); });
  const sigset_t after = current_mask();
  thread.join();
  expect_all_held_back(seen, "the started thread");
  for (int number : kAsynchronous)
    EXPECT_EQ(sigismember(&after, number), sigismember(&before, number))
        << "the caller's mask changed: " << number;
}

TEST(RunOnThreadWithStack, TheThreadTakesNoAsynchronousSignal) {
  sigset_t seen;
  ASSERT_TRUE(run_on_thread_with_stack(1024 * 1024, [&] { seen = current_mask(); }).ok());
  expect_all_held_back(seen, "the start-up thread");
}

TEST(WebViewHostTasks, RunOnThreadsThatTakeNoAsynchronousSignal) {
  WebViewHost host;
  std::promise<sigset_t> seen;
  host.schedule([&] { seen.set_value(current_mask()); });
  auto mask = seen.get_future();
  ASSERT_EQ(mask.wait_for(10s), std::future_status::ready);
  expect_all_held_back(mask.get(), "the host's task worker");
  EXPECT_EQ(host.end_tasks(10s), TaskQueue::Ending::kJoined);
}

// The fault this guards against: the main thread holds a signal back for a
// moment (as the runtime-missing dialog does while its handlers change
// hands), and the kernel hands the signal to another thread, which runs
// whatever handler is in place just then. With every other thread holding
// it back too, it waits for the main thread.
std::atomic<int> handled{0};
std::atomic<bool> handled_on_main{false};
pthread_t main_thread;

void on_usr1(int) {
  handled.fetch_add(1);
  handled_on_main.store(pthread_equal(pthread_self(), main_thread) != 0);
}

TEST(StartThread, ASignalTheMainThreadHoldsBackWaitsForIt) {
  main_thread = pthread_self();
  struct sigaction action {
  }, before{};
  action.sa_handler = &on_usr1;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  handled = 0;

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread worker = start_thread([released] { released.wait(); });
  WebViewHost host;
  std::promise<void> task_started;
  host.schedule([&task_started, released] {
    task_started.set_value();
    released.wait();
  });
  task_started.get_future().wait();

  sigset_t usr1, held;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &held);
  ::kill(::getpid(), SIGUSR1);
  // Time for another thread to take it, were any open to it.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(handled.load(), 0) << "a thread of ours took the signal the main thread held back";
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGUSR1), 1);
  pthread_sigmask(SIG_SETMASK, &held, nullptr);  // delivered here, before this returns
  EXPECT_EQ(handled.load(), 1);
  EXPECT_TRUE(handled_on_main.load());

  release.set_value();
  worker.join();
  EXPECT_EQ(host.end_tasks(10s), TaskQueue::Ending::kJoined);
  sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
}  // namespace zolvi::platform
