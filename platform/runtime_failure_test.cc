#include "platform/runtime_failure.h"

#include <gtest/gtest.h>

namespace zolvi::platform {
namespace {

using enum FailureAction;
using enum RuntimeFailure;

TEST(RuntimeFailurePolicy, AnswersEachFailureAsTheClientDecided) {
  struct Case {
    const char* name;
    RuntimeFailure failure;
    FailureAction first, second;  // its first report, then the same again
  } cases[] = {
      {"a hang asks once while the question is up", kPageUnresponsive, kAskWaitOrReload, kNone},
      {"a page's renderer ending reloads once", kPageEnded, kReload, kNone},
      {"a frame's renderer ending is the runtime's business", kFrameEnded, kNone, kNone},
      {"a helper process ending is the runtime's business", kHelperEnded, kNone, kNone},
      {"the runtime ending makes a new web view, then ends the client", kRuntimeEnded, kNewWebView,
       kEndClient},
  };
  for (const Case& c : cases) {
    RuntimeFailurePolicy policy;
    EXPECT_EQ(policy.on_failure("main", c.failure), c.first) << c.name;
    EXPECT_EQ(policy.on_failure("main", c.failure), c.second) << c.name;
  }
}

TEST(RuntimeFailurePolicy, AsksAgainAfterWaitOnlyWhenTheHangGoesOn) {
  RuntimeFailurePolicy policy;
  ASSERT_EQ(policy.on_failure("main", kPageUnresponsive), kAskWaitOrReload);
  policy.answered("main", HangAnswer::kWait);
  for (int report = 1; report < RuntimeFailurePolicy::kReportsBeforeAskingAgain; ++report)
    EXPECT_EQ(policy.on_failure("main", kPageUnresponsive), kNone) << report;
  EXPECT_EQ(policy.on_failure("main", kPageUnresponsive), kAskWaitOrReload);
  // After "reload" the next hang is a new one: asked at once.
  policy.answered("main", HangAnswer::kReload);
  EXPECT_EQ(policy.on_failure("main", kPageUnresponsive), kAskWaitOrReload);
  // Each web view has its own.
  EXPECT_EQ(policy.on_failure("window-2", kPageUnresponsive), kAskWaitOrReload);
}

TEST(RuntimeFailurePolicy, ALoadedPageStartsAfresh) {
  RuntimeFailurePolicy policy;
  EXPECT_EQ(policy.on_failure("main", kPageEnded), kReload);
  policy.page_loaded("main");
  EXPECT_EQ(policy.on_failure("main", kPageEnded), kReload) << "a new renderer's end reloads again";
  EXPECT_EQ(policy.on_failure("main", kRuntimeEnded), kNewWebView);
  policy.page_loaded("main");
  EXPECT_EQ(policy.on_failure("main", kRuntimeEnded), kNewWebView) << "the new runtime showed its page";
  EXPECT_EQ(policy.on_failure("main", kRuntimeEnded), kEndClient);
}

}  // namespace
}  // namespace zolvi::platform
