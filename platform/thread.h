// Running a piece of start-up work on a thread of its own with a stack of a
// given size, and waiting for it: the configuration is built that way so that
// its construction never depends on the main thread's stack. Main thread.
#pragma once

#include <cstddef>
#include <functional>

#include "base/result.h"

namespace zolvi::platform {

// Runs `work` on a new thread with a stack of `stack_bytes` and returns when
// it has finished. Fails, without running `work`, with the system's error
// text when the thread cannot be made.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace zolvi::platform
