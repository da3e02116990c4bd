#include <gtest/gtest.h>
#include <windows.h>

#include "platform/thread.h"

namespace zolvi::platform {
namespace {

TEST(RunOnThreadWithStack, RunsTheWorkOnAThreadWithThatMuchStackAndWaits) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  DWORD worker = 0;
  ULONG_PTR low = 0, high = 0;
  Status ran = run_on_thread_with_stack(kStack, [&] {
    worker = GetCurrentThreadId();
    GetCurrentThreadStackLimits(&low, &high);
  });
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_NE(worker, 0u);
  EXPECT_NE(worker, GetCurrentThreadId());
  EXPECT_GE(high - low, kStack);
}

}  // namespace
}  // namespace zolvi::platform
