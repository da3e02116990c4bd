// The host's table of contexts and frames, fed in the orders the runtime
// produces while a window moves to a document in another process: the new
// process numbers its contexts from 1 again, and the old one may still report
// its own afterwards. A call is judged by the document its frame shows.
#include "platform/web_view_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/web_view_backend.h"

namespace zolvi::platform {
namespace {

constexpr const char* kView = "page";
constexpr const char* kFrame = "main-frame";
constexpr const char* kLocal = "http://zolvi.localhost";
constexpr const char* kStartPage = "http://zolvi.localhost/";
constexpr const char* kPlaceholder = "data:text/html,<title>Zolvi</title>";

// Records what the host sends into pages and which views' frames it asks
// for; runs nothing.
class RecordingBackend final : public WebViewBackend {
 public:
  RecordingBackend(std::vector<std::int64_t>& delivered, std::vector<std::string>& asked)
      : delivered_(delivered), asked_(asked) {}
  void post(std::function<void()>) override {}
  void post_after(std::chrono::milliseconds, std::function<void()>) override {}
  Result<int> run(std::function<Status()>) override { return 0; }
  Status open_window(const WebViewOptions&, std::span<const std::string>,
                     std::span<const std::string>) override {
    return {};
  }
  void deliver(const std::string&, std::int64_t context, std::string_view, const nlohmann::json&) override {
    delivered_.push_back(context);
  }
  void report_frames(const std::string& view) override { asked_.push_back(view); }

 private:
  std::vector<std::int64_t>& delivered_;
  std::vector<std::string>& asked_;
};

struct Fixture {
  Fixture()
      : host([this](WebViewEvents& e) {
          events = &e;
          return std::make_unique<RecordingBackend>(delivered, asked);
        }) {
    host.add_binding("bridge", [this](const BindingCall& call) { calls.push_back(call); });
  }
  // A call from context 1, as the page would make it now; when the host
  // asks for the frames again, the runtime has nothing new to report.
  const BindingCall& call_from_context_1() {
    std::size_t before = calls.size();
    events->binding_called(kView, 1, "bridge", "{}");
    if (calls.size() == before && !asked.empty()) events->frames_reported(kView);
    if (calls.size() == before) ADD_FAILURE() << "the call reached no handler";
    return calls.back();
  }

  WebViewEvents* events = nullptr;
  std::vector<std::int64_t> delivered;
  std::vector<std::string> asked;
  std::vector<BindingCall> calls;
  WebViewHost host;
};

// The placeholder's context 1 in the old process, then the commit of the
// start page in the new one: what a backend reports up to the new context 1.
void move_to_start_page(WebViewEvents& events) {
  events.frame_address(kView, kFrame, kPlaceholder);
  events.context_created(kView, 1, kFrame, "://");
  events.contexts_cleared(kView);
  events.frame_address(kView, kFrame, kStartPage);
  events.context_created(kView, 1, kFrame, kLocal);
}

TEST(WebViewHostTest, CallsAreJudgedByTheDocumentTheFrameShows) {
  struct Case {
    const char* name;
    std::function<void(WebViewEvents&)> reports;
    std::string frame_url;  // what the call is judged by; empty: unknown, remote
  } cases[] = {
      {"the new document's context", move_to_start_page, kStartPage},
      {"a late report of the old process's context with the same id",
       [](WebViewEvents& e) {
         move_to_start_page(e);
         e.context_created(kView, 1, kFrame, "://");
       },
       kStartPage},
      {"a late report from a remote page the window left",
       [](WebViewEvents& e) {
         move_to_start_page(e);
         e.context_created(kView, 1, kFrame, "https://platform.example");
       },
       kStartPage},
      {"a new document's context takes the id from the old document's",
       [](WebViewEvents& e) {
         e.frame_address(kView, kFrame, "https://platform.example/app");
         e.context_created(kView, 1, kFrame, "https://platform.example");
         e.frame_address(kView, kFrame, kStartPage);
         e.context_created(kView, 1, kFrame, kLocal);
       },
       kStartPage},
      {"a context whose origin its frame does not show",
       [](WebViewEvents& e) {
         e.frame_address(kView, kFrame, kStartPage);
         e.context_created(kView, 1, kFrame, "https://platform.example");
       },
       ""},
      {"a context of a frame that shows nothing yet",
       [](WebViewEvents& e) { e.context_created(kView, 1, kFrame, kLocal); }, ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.reports(*f.events);
    EXPECT_EQ(f.call_from_context_1().frame_url, c.frame_url) << c.name;
  }
}

// Some runtime versions now and then leave out the commit of a window's
// new document: the frame still shows the placeholder when the start page's
// context and its first calls arrive.
TEST(WebViewHostTest, ACallTheFrameDoesNotExplainWaitsForTheFramesReportedAgain) {
  Fixture f;
  f.events->frame_address(kView, kFrame, kPlaceholder);
  f.events->context_created(kView, 1, kFrame, "://");
  f.events->contexts_cleared(kView);
  f.events->context_created(kView, 1, kFrame, kLocal);
  f.events->context_created(kView, 2, "child-frame", kLocal);
  f.events->binding_called(kView, 1, "bridge", R"("first")");
  f.events->binding_called(kView, 1, "bridge", R"("second")");
  f.events->binding_called(kView, 2, "bridge", R"("gone")");
  f.events->context_destroyed(kView, 2);
  EXPECT_TRUE(f.calls.empty()) << "a call was judged before the frames were reported again";
  EXPECT_EQ(f.asked, std::vector<std::string>{kView}) << "asked once for the view";

  f.events->frame_address(kView, kFrame, kStartPage);
  f.events->frames_reported(kView);
  ASSERT_EQ(f.calls.size(), 2u) << "the gone context's call is answered by nobody";
  EXPECT_EQ(f.calls[0].payload, R"("first")");
  EXPECT_EQ(f.calls[1].payload, R"("second")");
  for (const BindingCall& call : f.calls) EXPECT_EQ(call.frame_url, kStartPage);

  // Asked once per context: a later call that the frame does not explain
  // is judged as it stands.
  f.events->frame_address(kView, kFrame, "https://platform.example/app");
  EXPECT_EQ(f.call_from_context_1().frame_url, "");
  EXPECT_EQ(f.asked.size(), 1u);

  // A window closed while its frames are asked for takes its calls along.
  Fixture closed;
  closed.events->context_created(kView, 1, kFrame, kLocal);
  closed.events->binding_called(kView, 1, "bridge", "{}");
  closed.events->view_closed(kView);
  closed.events->frames_reported(kView);
  EXPECT_TRUE(closed.calls.empty());
}

TEST(WebViewHostTest, AnAnswerForAReplacedContextNeverReachesTheNewDocument) {
  Fixture f;
  f.events->frame_address(kView, kFrame, "https://platform.example/app");
  f.events->context_created(kView, 1, kFrame, "https://platform.example");
  ContextHandle old_document = f.call_from_context_1().context;
  f.events->frame_address(kView, kFrame, kStartPage);
  f.events->context_created(kView, 1, kFrame, kLocal);

  f.host.deliver(old_document, "receiver", 1);
  EXPECT_TRUE(f.delivered.empty()) << "the old document's answer went into the new document";
  f.host.deliver(f.call_from_context_1().context, "receiver", 1);
  EXPECT_EQ(f.delivered, std::vector<std::int64_t>{1});
}

}  // namespace
}  // namespace zolvi::platform
