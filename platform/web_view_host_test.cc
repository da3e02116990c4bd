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

constexpr const char* kScope = "page";
constexpr const char* kFrame = "main-frame";
constexpr const char* kLocal = "http://zolvi.localhost";
constexpr const char* kStartPage = "http://zolvi.localhost/";
constexpr const char* kPlaceholder = "data:text/html,<title>Zolvi</title>";

// Records what the host sends into pages; runs nothing.
class RecordingBackend final : public WebViewBackend {
 public:
  explicit RecordingBackend(std::vector<std::int64_t>& delivered) : delivered_(delivered) {}
  void post(std::function<void()>) override {}
  Result<int> run(std::function<Status()>) override { return 0; }
  Status open_window(const WebViewOptions&, std::span<const std::string>, std::span<const std::string>) override {
    return {};
  }
  void deliver(const std::string&, std::int64_t context, std::string_view, const nlohmann::json&) override {
    delivered_.push_back(context);
  }
  const std::string& runtime_version() const override { return version_; }

 private:
  std::vector<std::int64_t>& delivered_;
  std::string version_;
};

struct Fixture {
  Fixture()
      : host([this](WebViewEvents& e) {
          events = &e;
          return std::make_unique<RecordingBackend>(delivered);
        }) {
    host.add_binding("bridge", [this](const BindingCall& call) { calls.push_back(call); });
  }
  // A call from context 1, as the page would make it now.
  const BindingCall& call_from_context_1() {
    events->binding_called(kScope, 1, "bridge", "{}");
    if (calls.empty()) ADD_FAILURE() << "the call reached no handler";
    return calls.back();
  }

  WebViewEvents* events = nullptr;
  std::vector<std::int64_t> delivered;
  std::vector<BindingCall> calls;
  WebViewHost host;
};

// The placeholder's context 1 in the old process, then the commit of the
// start page in the new one: what a backend reports up to the new context 1.
void move_to_start_page(WebViewEvents& events) {
  events.frame_address(kScope, kFrame, kPlaceholder);
  events.context_created(kScope, 1, kFrame, "://");
  events.contexts_cleared(kScope);
  events.frame_address(kScope, kFrame, kStartPage);
  events.context_created(kScope, 1, kFrame, kLocal);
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
         e.context_created(kScope, 1, kFrame, "://");
       },
       kStartPage},
      {"a late report from a remote page the window left",
       [](WebViewEvents& e) {
         move_to_start_page(e);
         e.context_created(kScope, 1, kFrame, "https://platform.example");
       },
       kStartPage},
      {"a new document's context takes the id from the old document's",
       [](WebViewEvents& e) {
         e.frame_address(kScope, kFrame, "https://platform.example/app");
         e.context_created(kScope, 1, kFrame, "https://platform.example");
         e.frame_address(kScope, kFrame, kStartPage);
         e.context_created(kScope, 1, kFrame, kLocal);
       },
       kStartPage},
      {"a context whose origin its frame does not show",
       [](WebViewEvents& e) {
         e.frame_address(kScope, kFrame, kStartPage);
         e.context_created(kScope, 1, kFrame, "https://platform.example");
       },
       ""},
      {"a context of a frame that shows nothing yet",
       [](WebViewEvents& e) { e.context_created(kScope, 1, kFrame, kLocal); }, ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.reports(*f.events);
    EXPECT_EQ(f.call_from_context_1().frame_url, c.frame_url) << c.name;
  }
}

TEST(WebViewHostTest, AnAnswerForAReplacedContextNeverReachesTheNewDocument) {
  Fixture f;
  f.events->frame_address(kScope, kFrame, "https://platform.example/app");
  f.events->context_created(kScope, 1, kFrame, "https://platform.example");
  ContextHandle old_document = f.call_from_context_1().context;
  f.events->frame_address(kScope, kFrame, kStartPage);
  f.events->context_created(kScope, 1, kFrame, kLocal);

  f.host.deliver(old_document, "receiver", 1);
  EXPECT_TRUE(f.delivered.empty()) << "the old document's answer went into the new document";
  f.host.deliver(f.call_from_context_1().context, "receiver", 1);
  EXPECT_EQ(f.delivered, std::vector<std::int64_t>{1});
}

}  // namespace
}  // namespace zolvi::platform
