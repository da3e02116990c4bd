// The web view host's table of the pages' execution contexts and the
// addresses of their frames, fed by the backend's reports (it is the host's
// WebViewEvents). It decides, the same on every system, which context a
// binding call comes from and which frame address it may claim; the backend
// only reports. Only web_view_host.cc and tests include this. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web_view_backend.h"
#include "platform/web_view_host.h"

namespace zolvi::platform {

using BindingHandlers = std::map<std::string, BindingHandler, std::less<>>;

class ContextTable final : public WebViewEvents {
 public:
  // `bindings` are the host's; they outlive the table.
  explicit ContextTable(const BindingHandlers& bindings) : bindings_(bindings) {}

  // Answers the requests for the local origin; none answers 404.
  LocalRequestHandler local_content;
  // Asks the backend to report a view's frames again
  // (WebViewBackend::report_frames).
  std::function<void(const std::string& view)> ask_frames;

  void context_created(const std::string& view, std::int64_t context, std::string frame,
                       std::string origin) override;
  void context_destroyed(const std::string& view, std::int64_t context) override;
  void contexts_cleared(const std::string& view) override;
  void view_closed(const std::string& view) override;
  void frame_address(const std::string& view, const std::string& frame, std::string url) override;
  void frames_reported(const std::string& view) override;
  // Hands the call to the binding's handler with the calling context and,
  // when the frame's address and the context's origin agree, that address.
  // A binding or context never made is ignored. The first call of a
  // context whose origin its frame's address does not show first has the
  // view's frames reported again (some runtime versions now and then leave
  // out a document's commit); the view's calls wait for that, in order.
  void binding_called(const std::string& view, std::int64_t context, std::string_view name,
                      std::string payload) override;
  HttpReply local_request(std::string_view url) override;

  // Where a context the host handed out lives in the runtime; none once it
  // is gone.
  struct RuntimeContext {
    std::string view;
    std::int64_t context = 0;
  };
  std::optional<RuntimeContext> find(const ContextHandle& handle) const;

 private:
  struct HeldCall {
    std::uint64_t context = 0;  // the handle: a context gone meanwhile gets no answer
    std::string binding;
    std::string payload;
  };
  struct View {
    std::map<std::int64_t, std::uint64_t> contexts;  // runtime context id → handle
    std::map<std::string, std::string> frames;       // frame id → address
    bool asking_frames = false;                      // report_frames asked, not yet answered
    std::vector<HeldCall> held;                      // calls waiting for that answer, in order
  };
  struct Context {
    std::string view;
    std::int64_t context = 0;
    std::string frame;
    std::string origin;         // the context's security origin as the runtime reports it
    bool frames_asked = false;  // its frame's address was asked for once already
  };

  void take_call(const std::string& view_name, View& view, HeldCall call);

  // The origin of the address `frame` of the view shows ("" for an address
  // that is not http(s)); none for a frame never reported.
  static std::optional<std::string> frame_origin(const View& view, const std::string& frame);
  // Whether `frame` of the view is known and shows a document that a
  // context with `origin` can belong to: its address has that origin, or is
  // not an http(s) address at all (about:blank, data:, whose contexts' calls
  // are judged by that address).
  static bool shows_origin(const View& view, const std::string& frame, const std::string& origin);
  // Whether `frame` is known and shows a document of `origin` itself: a
  // web origin's context in a frame that shows the placeholder does not.
  static bool shows_own_origin(const View& view, const std::string& frame, const std::string& origin);

  const BindingHandlers& bindings_;
  std::map<std::string, View> views_;
  std::map<std::uint64_t, Context> contexts_;
  std::uint64_t next_handle_ = 1;
};

}  // namespace zolvi::platform
