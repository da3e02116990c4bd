#include <process.h>
#include <windows.h>

#include <utility>

#include "platform/system_error.h"
#include "platform/thread.h"

namespace zolvi::platform {

namespace {

unsigned __stdcall run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

}  // namespace

// No asynchronous signals to keep away from it: a console's Ctrl+C comes on
// a thread the system makes for it.
std::thread start_thread(std::function<void()> work) { return std::thread(std::move(work)); }

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  HANDLE thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &run_work,
                     const_cast<std::function<void()>*>(&work), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return make_error(system_error_text(static_cast<int>(GetLastError())));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace zolvi::platform
