// The per-system half of the web view host (web_view_host.h): it starts the
// runtime, opens the window, runs the loop and reports what happens in the
// pages; the host keeps the tables and makes every decision that does not
// depend on the system. Only web_view_host.cc and the backends include this.
//
// The backend names things as its runtime does: a view, the web view of one
// window, is a page target and its session on Linux and a WebView2 web view
// on Windows, each known by a name of the backend's; context and frame ids
// are the runtime's own within their view. Everything runs on the main thread but
// post().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/web_view_host.h"

namespace zolvi::platform {

// What the backend reports to the host.
class WebViewEvents {
 public:
  virtual ~WebViewEvents() = default;
  // A document's script context exists, in `frame`, with the security origin
  // the runtime gives it.
  virtual void context_created(const std::string& view, std::int64_t context, std::string frame,
                               std::string origin) = 0;
  virtual void context_destroyed(const std::string& view, std::int64_t context) = 0;
  // Every context of the view is gone (a new document in its main frame).
  virtual void contexts_cleared(const std::string& view) = 0;
  // The view is gone with its contexts and frames (a closed window).
  virtual void view_closed(const std::string& view) = 0;
  // A frame shows a new address, or has gone (`url` empty).
  virtual void frame_address(const std::string& view, const std::string& frame, std::string url) = 0;
  // The answer to WebViewBackend::report_frames: every frame of the view
  // has been reported again.
  virtual void frames_reported(const std::string& view) = 0;
  // A page called a binding.
  virtual void binding_called(const std::string& view, std::int64_t context, std::string_view binding,
                              std::string payload) = 0;
  // A request for the local origin; the answer goes back as if from a server.
  virtual HttpReply local_request(std::string_view url) = 0;
};

class WebViewBackend {
 public:
  // The backend of this system; `events` outlives it.
  static std::unique_ptr<WebViewBackend> create(WebViewEvents& events);
  virtual ~WebViewBackend() = default;

  virtual void post(std::function<void()> task) = 0;
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  virtual Result<int> run(std::function<Status()> on_ready) = 0;
  // Starts the runtime with every page getting `scripts` (in order) before
  // its own, and the global functions `bindings`.
  virtual Status open_window(const WebViewOptions& options, std::span<const std::string> scripts,
                             std::span<const std::string> bindings) = 0;
  // Calls the page's global function `receiver` in the context with
  // `message` as its one argument.
  virtual void deliver(const std::string& view, std::int64_t context, std::string_view receiver,
                       const nlohmann::json& message) = 0;
  // Reports the address of every frame of the view again, as the runtime
  // has it now (frame_address), then frames_reported(view), at once or
  // later. For a frame whose move to a new document may have gone
  // unreported.
  virtual void report_frames(const std::string& view) = 0;
};

}  // namespace zolvi::platform
