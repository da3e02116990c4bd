// The threads the client makes. Every one of them starts here, so that on
// Linux none takes an asynchronous signal: SIGINT and SIGTERM always reach
// the main thread, whose loop (or the dialog that stands in for it) handles
// them, whatever that thread holds back for a moment and whichever handler
// is in place just then. Synchronous signals (a fault in the thread itself)
// still go to the thread that caused them. Windows has no such signals; there
// the threads are plain.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

#include "base/result.h"

namespace zolvi::platform {

// Starts `work` on a new thread that takes no asynchronous signals, from its
// first instruction on. The caller owns the thread (joins or detaches it).
// Any thread. Throws std::system_error, as std::thread does, when the
// thread cannot be made.
std::thread start_thread(std::function<void()> work);

// Runs `work` on a new thread like start_thread's with a stack of
// `stack_bytes` and returns when it has finished: the configuration is built
// that way so that its construction never depends on the main thread's
// stack. Fails, without running `work`, with the system's error text when
// the thread cannot be made. Main thread.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace zolvi::platform
