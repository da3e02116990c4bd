#include <pthread.h>
#include <signal.h>

#include <utility>

#include "platform/system_error.h"
#include "platform/thread.h"

namespace zolvi::platform {

namespace {

// A new thread starts with its maker's signal mask, so the maker holds every
// signal back while it makes one and then takes back its own mask: the new
// thread never runs a moment with signals open (GLib makes its worker thread
// the same way). A signal that arrives meanwhile waits, and is delivered
// once the maker's mask is back.
class SignalsHeldBack {
 public:
  SignalsHeldBack() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t before_;
};

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

std::thread start_thread(std::function<void()> work) {
  SignalsHeldBack held;
  return std::thread(std::move(work));
}

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  if (error == 0) {
    SignalsHeldBack held;
    error = pthread_create(&thread, &attributes, &run_work, const_cast<std::function<void()>*>(&work));
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) return make_error(system_error_text(error));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace zolvi::platform
