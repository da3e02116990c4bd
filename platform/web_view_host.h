// The web view host: the event loop of the main thread, the main window with
// its web view, and the services the shell builds on (local content, scripts
// before every document, the page-to-host binding, answers into a page).
//
// On Linux the web view is a Chromium-family runtime (webview_runtime.h)
// driven over the DevTools pipe; on Windows it is the WebView2 runtime.
//
// Ownership and threads: the shell owns one host and calls everything on the
// main thread, except post(), which any thread may call. Handlers run on the
// main thread. The host serves every page of its runtime, also windows that
// other starts of the client hand to it.
//
// Lifecycle: set-up (add_init_script, add_binding) → run(on_ready), which
// calls on_ready once the loop runs; on_ready opens the window → the loop
// runs until the last window is closed (status 0), the process is asked to
// end by SIGINT or SIGTERM (status 128 + signal), or the runtime fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/monitor.h"
#include "platform/webview_runtime.h"

namespace zolvi::platform {

struct LocalHeader {
  std::string name;
  std::string value;
};

// An answer to a request for the local origin, sent as if a server had sent
// it: the status, the headers in order and the body bytes.
struct LocalReply {
  int status = 200;
  std::vector<LocalHeader> headers;
  std::string body;
};

// Gets the full request address. Runs on the main thread.
using LocalRequestHandler = std::function<LocalReply(std::string_view url)>;

// Names one JavaScript execution context (a frame's document, in one of the
// runtime's targets). 0 is never a valid id; ids are never reused by a host.
struct ContextHandle {
  std::uint64_t id = 0;
  bool operator==(const ContextHandle&) const = default;
};

// A message a page sent through a binding.
struct BindingCall {
  std::string payload;    // the text the page passed, unchanged
  ContextHandle context;  // the calling context
  // The address of the frame that owns the calling context, as the runtime
  // reports it (never taken from the payload). Empty when the runtime's
  // reports disagree, for example while that frame is being navigated away:
  // treat such a call as coming from an unknown, remote page.
  std::string frame_url;
};
using BindingHandler = std::function<void(const BindingCall& call)>;

// A point in logical pixels.
struct LogicalPoint {
  double x = 0;
  double y = 0;
};

struct WindowOptions {
  std::string title;
  double width = 0;  // client area, logical pixels
  double height = 0;
  // Where the window goes, given the frame the runtime puts around the client
  // area; none leaves it to the desktop. Called on the main thread, possibly
  // again once the runtime's real frame is known.
  std::function<std::optional<LogicalPoint>(const FrameExtents& frame, double scale_factor)> place;
};

struct WebViewOptions {
  WebViewRuntime runtime;
  std::string user_data_folder;
  std::vector<std::string> browser_arguments;  // the configured ones, then the user's
  // Every request under http://<local_host>/ is answered by local_content;
  // none of them reaches the network.
  std::string local_host;
  LocalRequestHandler local_content;
  std::string start_url;  // the first page of the window
  // The origin granted access to loopback and private-network addresses
  // (the runtime blocks that for pages by default). Empty grants nothing.
  std::string trusted_origin;
  WindowOptions window;
};

class WebViewHost {
 public:
  WebViewHost();
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // Runs `source` in every document of every page and frame the host serves,
  // before the document's own scripts, in the order added. Before open_window.
  void add_init_script(std::string source);

  // Makes a global function `name` in every document; a call hands its text
  // argument to `handler`. Before open_window.
  void add_binding(std::string name, BindingHandler handler);

  // Calls `function_declaration` (a JavaScript function text) in `context`
  // with one argument, the JSON value `json_argument`: the argument is passed
  // as data, never as script text. A context that is gone, or an argument
  // that is not JSON, makes this a no-op. Main thread.
  void call_in_context(const ContextHandle& context, std::string_view function_declaration,
                       std::string_view json_argument);

  // Runs `task` on the main loop, after the tasks posted before it. Any
  // thread. Tasks posted after the loop has ended never run.
  void post(std::function<void()> task);

  // Runs the loop on the calling (main) thread. `on_ready` runs first, on the
  // loop; its failure ends run() with that failure. Returns the exit status
  // (0 when the last window was closed or another start of the client took
  // over, 128 + signal after SIGINT/SIGTERM), or a failure of the runtime.
  Result<int> run(std::function<Status()> on_ready);

  // Starts the runtime and opens the window on options.start_url. From
  // on_ready. Fails when the runtime cannot be started; later failures end
  // run().
  Status open_window(WebViewOptions options);

  // The runtime's product and version as it reports them ("Chrome/156.0.1"),
  // once known.
  const std::string& runtime_version() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zolvi::platform
