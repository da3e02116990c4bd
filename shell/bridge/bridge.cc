#include "shell/bridge/bridge.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace zolvi::shell {

class Bridge::Workers {
 public:
  explicit Workers(int threads) : pool_(threads) {}
  ~Workers() { pool_.join(); }
  void run(std::function<void()> task) { asio::post(pool_, std::move(task)); }

 private:
  asio::thread_pool pool_;
};

Bridge::Bridge(Options options) : workers_(std::make_unique<Workers>(options.background_threads)) {
  InvocationKey key = InvocationKey::generate();
  page_scripts_ = bridge_page_scripts(key, options.labels, options.global);
  dispatcher_ = std::make_unique<Dispatcher>(Dispatcher::Options{
      .key = std::move(key),
      .local_host = std::move(options.local_host),
      .start_url = std::move(options.start_url),
      .grants = &compiled_grant_table(),
      .resources = resources_,
      .post = std::move(options.post),
      .background = [workers = workers_.get()](std::function<void()> task) { workers->run(std::move(task)); },
      .warn = {},
  });
  for (CommandSet& set : builtin_command_sets(options.app)) {
    // The built-in groups have distinct names; nothing else is registered yet.
    (void)dispatcher_->add(std::move(set));
  }
}

Bridge::~Bridge() {
  // Running tasks finish before the dispatcher and the tables go.
  workers_.reset();
}

Status Bridge::add(CommandSet set) { return dispatcher_->add(std::move(set)); }

Dispatcher::Outcome Bridge::handle(std::string_view payload, const Caller& caller, DeliverFn deliver) {
  return dispatcher_->handle(payload, caller, std::move(deliver));
}

}  // namespace zolvi::shell
