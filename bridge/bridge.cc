/*
 * Connects page calls, plug-ins and resource tables to one dispatcher. The constructor puts the
 * host's post functions behind a shared gate, so that what the dispatcher posts depends on the
 * gate and not on the bridge's lifetime. Plug-ins register operations through the dispatcher that
 * page calls then go to.
 */
#include "bridge/bridge.h"

#include <chrono>
#include <mutex>

namespace zolvi::bridge {

// The way onto the host's loop, closed when the bridge goes.
class Bridge::PostGate {
 public:
  PostGate(PostFn post, PostAfterFn post_after)
      : post_(std::move(post)), post_after_(std::move(post_after)) {}

  void post(std::function<void()> task) {
    // The host's function runs under the lock, so close() waits for a post in progress and later
    // ones find nothing to call. That function must not run a task on the spot that posts again:
    // the mutex is not recursive.
    std::lock_guard lock(mutex_);
    if (post_) post_(std::move(task));
  }

  void post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (post_after_) post_after_(delay, std::move(task));
  }

  void close() {
    std::lock_guard lock(mutex_);
    post_ = nullptr;
    post_after_ = nullptr;
  }

 private:
  std::mutex mutex_;
  PostFn post_;
  PostAfterFn post_after_;
};

// The gate takes both post functions out of options_, so from here on they are reached through
// gate_; the other options stay for later use.
Bridge::Bridge(Options options)
    : options_(std::move(options)),
      key_(InvocationKey::generate()),
      gate_(std::make_shared<PostGate>(std::move(options_.post), std::move(options_.post_after))) {
  dispatcher_ = std::make_unique<Dispatcher>(Dispatcher::Options{
      .key = key_,
      .local_host = options_.local_host,
      .start_url = options_.start_url,
      .grants = options_.grants,
      .resources = resources_,
      .post = [gate = gate_](std::function<void()> task) { gate->post(std::move(task)); },
      .post_after = [gate = gate_](std::chrono::milliseconds delay,
                                   std::function<void()> task) { gate->post_after(delay, std::move(task)); },
      .background = options_.background,
      .warn = {},
  });
  for (OperationSet& set : builtin_operation_sets(options_.app)) {
    // The built-in sets have distinct names; nothing else is registered yet.
    (void)dispatcher_->add(std::move(set));
  }
}

Bridge::~Bridge() { gate_->close(); }

Status Bridge::add(OperationSet set) { return dispatcher_->add(std::move(set)); }

Status Bridge::add_plugin(const Plugin& plugin, std::span<const std::string> process_arguments) {
  PluginContext context{options_.app,       process_arguments,         *this,
                        pre_exit_cleanup(), options_.progress_windows, options_.background};
  if (plugin.setup) {
    if (Status status = plugin.setup(context); !status) return status;
  }
  // Reached after a successful set-up, so a failed plug-in adds nothing to page_scripts().
  plugins_.push_back(plugin);
  return {};
}

std::vector<std::string> Bridge::page_scripts() const {
  return bridge_page_scripts(key_, options_.labels, options_.global, plugins_);
}

Dispatcher::Outcome Bridge::handle(std::string_view payload, const Caller& caller, DeliverFn deliver) {
  return dispatcher_->handle(payload, caller, std::move(deliver));
}

std::function<void()> Bridge::pre_exit_cleanup() const {
  // Holds the tables, not the bridge: a hand-off may outlast it.
  return [resources = resources_, once = cleaned_up_] {
    // The flag is shared by all functions handed out here, so one run counts for every plug-in; a
    // concurrent caller waits until the first has finished.
    std::call_once(*once, [&resources] { resources->clear_all(); });
  };
}

}  // namespace zolvi::bridge
