#include <pthread.h>

#include "platform/system_error.h"
#include "platform/thread.h"

namespace zolvi::platform {

namespace {

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  if (error == 0)
    error = pthread_create(&thread, &attributes, &run_work, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (error != 0) return make_error(system_error_text(error));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace zolvi::platform
