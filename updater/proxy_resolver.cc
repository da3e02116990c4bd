#include "updater/proxy_resolver.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_proxy.h"

namespace zolvi::updater {

struct ProxyResolver::State {
  struct Waiting {
    std::string address;
    Done done;
  };

  std::mutex mutex;
  std::vector<Waiting> waiting;  // under mutex
  bool working = false;          // under mutex: a task is scheduled or runs, and takes what waits
  bool stopping = false;         // under mutex
  // Held while answers are handed out, so that the resolver's owner, once
  // its destructor has taken it, is called no more.
  std::mutex delivering;
  // The lookup task's alone; kept from one task to the next.
  std::unique_ptr<platform::SystemProxyResolver> system;

  // The task: looks up what waits, all at once, until nothing does. It holds
  // the state, so a resolver that goes meanwhile takes nothing from under it.
  static void work(const std::shared_ptr<State>& self) {
    for (;;) {
      std::vector<Waiting> batch;
      {
        std::lock_guard lock(self->mutex);
        if (self->stopping || self->waiting.empty()) {
          self->working = false;
          return;
        }
        batch.swap(self->waiting);
      }
      if (!self->system) self->system = platform::SystemProxyResolver::create();
      std::vector<std::string> addresses;
      addresses.reserve(batch.size());
      for (const Waiting& one : batch) addresses.push_back(one.address);
      std::vector<std::optional<platform::ProxyList>> answers = self->system->proxies_for(addresses);

      std::lock_guard delivery(self->delivering);
      {
        std::lock_guard lock(self->mutex);
        if (self->stopping) return;
      }
      for (std::size_t i = 0; i < batch.size(); ++i) {
        std::optional<platform::ProxyList> answer;
        if (i < answers.size()) answer = std::move(answers[i]);
        batch[i].done(proxy_routes(std::nullopt, answer));
      }
    }
  }
};

ProxyResolver::ProxyResolver(ScheduleTask schedule)
    : schedule_(std::move(schedule)), state_(std::make_shared<State>()) {}

ProxyResolver::~ProxyResolver() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->waiting.clear();
  }
  // An answer being handed out now is the last.
  std::lock_guard delivery(state_->delivering);
}

void ProxyResolver::resolve(const Url& address, const std::optional<Url>& chosen, Done done) {
  if (chosen) return done(proxy_routes(chosen, std::nullopt));
  {
    std::lock_guard lock(state_->mutex);
    state_->waiting.push_back(State::Waiting{address.href(), std::move(done)});
    if (state_->working) return;
    state_->working = true;
  }
  // Outside the lock: a queue with no thread to spare runs the task here.
  schedule_([state = state_] { State::work(state); });
}

}  // namespace zolvi::updater
