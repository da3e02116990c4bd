#include "shell/bridge/bridge.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zolvi::shell {

// Background workers that never hold up the end of the client: when the
// bridge goes, tasks not yet started are dropped and running ones are left
// to finish on their own (a check waiting on a stalled server must not keep
// a closed window's process alive). Nothing they do can reach the host
// afterwards: their way back goes through the bridge's closed gate.
class Bridge::Workers {
 public:
  explicit Workers(int threads) {
    for (int i = 0; i < threads; ++i) std::thread([shared = shared_] { work(*shared); }).detach();
  }

  ~Workers() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stopping = true;
      dropped.swap(shared_->tasks);
    }
    shared_->ready.notify_all();
  }

  void run(std::function<void()> task) {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->stopping) return;
      shared_->tasks.push_back(std::move(task));
    }
    shared_->ready.notify_one();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
  };

  static void work(Shared& shared) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(shared.mutex);
        shared.ready.wait(lock, [&] { return shared.stopping || !shared.tasks.empty(); });
        if (shared.stopping) return;
        task = std::move(shared.tasks.front());
        shared.tasks.pop_front();
      }
      task();
    }
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The way onto the host's loop, closed when the bridge goes.
class Bridge::PostGate {
 public:
  explicit PostGate(PostFn post) : post_(std::move(post)) {}

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (post_) post_(std::move(task));
  }

  void close() {
    std::lock_guard lock(mutex_);
    post_ = nullptr;
  }

 private:
  std::mutex mutex_;
  PostFn post_;
};

Bridge::Bridge(Options options)
    : gate_(std::make_shared<PostGate>(std::move(options.post))),
      workers_(std::make_unique<Workers>(options.background_threads)) {
  InvocationKey key = InvocationKey::generate();
  page_scripts_ = bridge_page_scripts(key, options.labels, options.global);
  dispatcher_ = std::make_unique<Dispatcher>(Dispatcher::Options{
      .key = std::move(key),
      .local_host = std::move(options.local_host),
      .start_url = std::move(options.start_url),
      .grants = &compiled_grant_table(),
      .resources = resources_,
      .post = [gate = gate_](std::function<void()> task) { gate->post(std::move(task)); },
      .background = [workers = workers_.get()](std::function<void()> task) { workers->run(std::move(task)); },
      .warn = {},
  });
  for (CommandSet& set : builtin_command_sets(options.app)) {
    // The built-in groups have distinct names; nothing else is registered yet.
    (void)dispatcher_->add(std::move(set));
  }
}

Bridge::~Bridge() {
  gate_->close();
  workers_.reset();
}

Status Bridge::add(CommandSet set) { return dispatcher_->add(std::move(set)); }

Dispatcher::Outcome Bridge::handle(std::string_view payload, const Caller& caller, DeliverFn deliver) {
  return dispatcher_->handle(payload, caller, std::move(deliver));
}

}  // namespace zolvi::shell
