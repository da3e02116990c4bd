#include "platform/runtime_failure.h"

namespace zolvi::platform {

FailureAction RuntimeFailurePolicy::on_failure(const std::string& view, RuntimeFailure failure) {
  switch (failure) {
    case RuntimeFailure::kPageUnresponsive: {
      Page& page = pages_[view];
      if (page.asking) return FailureAction::kNone;
      if (page.waited_reports >= 0 && ++page.waited_reports < kReportsBeforeAskingAgain)
        return FailureAction::kNone;
      page.asking = true;
      page.waited_reports = -1;
      return FailureAction::kAskWaitOrReload;
    }
    case RuntimeFailure::kPageEnded: {
      Page& page = pages_[view];
      page.waited_reports = -1;
      if (page.reloaded) return FailureAction::kNone;
      page.reloaded = true;
      return FailureAction::kReload;
    }
    case RuntimeFailure::kRuntimeEnded:
      pages_.clear();
      if (runtime_restarted) return FailureAction::kEndClient;
      runtime_restarted = true;
      return FailureAction::kNewWebView;
    case RuntimeFailure::kFrameEnded:
    case RuntimeFailure::kHelperEnded:
      break;
  }
  return FailureAction::kNone;
}

void RuntimeFailurePolicy::answered(const std::string& view, HangAnswer answer) {
  Page& page = pages_[view];
  page.asking = false;
  page.waited_reports = answer == HangAnswer::kWait ? 0 : -1;
}

void RuntimeFailurePolicy::page_loaded(const std::string& view) {
  Page& page = pages_[view];
  page.reloaded = false;
  page.waited_reports = -1;
  runtime_restarted = false;
}

}  // namespace zolvi::platform
