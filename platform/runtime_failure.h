// What the client does when a process of its web view runtime fails: decided
// here, the same on every system; each backend reports the failures its
// runtime names and carries out the answer.
//
//   a page's renderer stops answering  the user is asked whether to wait for
//                                      it or reload the page, once per hang
//                                      (Chromium on Linux asks by itself;
//                                      WebView2 reports it again every few
//                                      seconds and the host asks)
//   a page's renderer ends             the page is reloaded, once; if it
//                                      ends again before a page has loaded,
//                                      the runtime's error page stays
//   a frame's renderer ends            nothing: the runtime shows its error
//                                      page in that frame
//   the runtime's browser process ends a new web view in the main window on
//                                      the start page, the other windows
//                                      closed; if it ends again before that
//                                      page has loaded, the client ends as
//                                      a start-up failure (101)
//   another of its processes ends      nothing: the runtime starts it again
//
// One per backend; main thread.
#pragma once

#include <map>
#include <string>

namespace zolvi::platform {

enum class RuntimeFailure { kPageUnresponsive, kPageEnded, kFrameEnded, kRuntimeEnded, kHelperEnded };

enum class FailureAction { kNone, kAskWaitOrReload, kReload, kNewWebView, kEndClient };

// The user's answer to kAskWaitOrReload.
enum class HangAnswer { kWait, kReload };

class RuntimeFailurePolicy {
 public:
  // After "wait", the question comes again only once the runtime has kept
  // reporting the hang this many more times.
  static constexpr int kReportsBeforeAskingAgain = 8;

  // A failure of the runtime, for the view named `view` (any, for the
  // runtime's own processes): what to do.
  FailureAction on_failure(const std::string& view, RuntimeFailure failure);
  // The user answered the question for `view`.
  void answered(const std::string& view, HangAnswer answer);
  // A page of `view` has loaded: its renderer is fresh, and so is the
  // runtime.
  void page_loaded(const std::string& view);
  // The view named `view` is gone.
  void closed(const std::string& view) { pages_.erase(view); }

 private:
  struct Page {
    bool asking = false;      // the question is on screen
    int waited_reports = -1;  // reports since the user chose to wait; -1: not waiting
    bool reloaded = false;    // reloaded after its renderer ended, no page loaded since
  };
  std::map<std::string, Page> pages_;
  bool runtime_restarted = false;  // a new web view since the runtime ended, no page loaded since
};

}  // namespace zolvi::platform
