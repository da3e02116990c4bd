// The web view host: the event loop of the main thread, the main window with
// its web view, and the services the application builds on (local content,
// scripts before every document, the page-to-host binding, messages into a
// page).
//
// This half is the same on every system: it keeps the scripts and bindings,
// the table of the pages' execution contexts and the addresses of their
// frames, and checks what crosses into a page. A small backend per system
// (web_view_backend.h) drives the runtime: Chromium over the DevTools pipe on
// Linux, WebView2 on Windows.
//
// Ownership and threads: the application owns one host and calls everything
// on the main thread, except post() and schedule(), which any thread may
// call. Handlers run on the main thread. The host serves every page of its
// runtime, also windows that other starts of the client hand to it. Besides
// the main thread it owns a small task queue for work that may not run
// there, whose workers take no signals (thread.h); its destructor ends that
// queue first, waiting for running tasks.
//
// Lifecycle: set-up (add_init_script, add_binding) → run(on_ready), which
// calls on_ready once the loop runs; on_ready opens the window → the loop
// runs until the last window is closed (status 0), the process is asked to
// end (status 128 + signal), or the runtime fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http_header.h"
#include "base/result.h"
#include "base/task_queue.h"
#include "platform/monitor.h"
#include "platform/rgba_image.h"
#include "platform/thread.h"
#include "platform/web_view_runtime.h"

namespace zolvi::platform {

// Answers a request for the local origin as if a server had sent the reply;
// gets the full request address. Runs on the main thread.
using LocalRequestHandler = std::function<HttpReply(std::string_view url)>;

// Names one JavaScript execution context (a frame's document). 0 is never a
// valid id; ids are never reused by a host.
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

// Whether the page may zoom with Ctrl and the keyboard or the wheel.
enum class ZoomKeys { kOn, kOff };
// Where files dropped on the window go: to the page as drops, or to the
// host, which does nothing with them (the page stays where it is).
enum class FileDrops { kToPage, kToHost };

struct WindowOptions {
  std::string title;
  double width = 0;  // client area, logical pixels
  double height = 0;
  std::optional<double> min_width, min_height;  // the smallest client area
  // The name the desktop knows the client by: its desktop entry's name
  // without ".desktop". The dock matches the windows to the entry by it.
  // Empty leaves the runtime's own.
  std::string app_id;
  RgbaImage icon;  // the windows' icon; empty leaves the runtime's own
  ZoomKeys zoom_keys = ZoomKeys::kOn;
  FileDrops file_drops = FileDrops::kToPage;
  // Where the window goes, given the frame the runtime puts around the client
  // area; none leaves it to the desktop. Called on the main thread, possibly
  // again once the runtime's real frame is known.
  std::function<std::optional<LogicalPoint>(const FrameExtents& frame, double scale_factor)> place;
};

struct WebViewOptions {
  WebViewRuntime runtime;
  std::string user_data_folder;
  // The browser argument text of the configuration. The user's own
  // (WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS) are added as the runtime's
  // loader adds them.
  std::string browser_arguments;
  // Every request under http://<local_host>/ is answered by local_content;
  // none of them reaches the network.
  std::string local_host;
  LocalRequestHandler local_content;
  std::string start_url;  // the first page of the window
  // The origin granted access to loopback and private-network addresses
  // (Chromium blocks that for pages by default). Empty grants nothing.
  std::string trusted_origin;
  WindowOptions window;
};

class ContextTable;
class WebViewBackend;
class WebViewEvents;

class WebViewHost {
 public:
  WebViewHost();
  // With a backend of the caller's making, for tests that play the runtime's
  // reports in an order the real runtime makes only now and then.
  explicit WebViewHost(const std::function<std::unique_ptr<WebViewBackend>(WebViewEvents&)>& make_backend);
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // Runs `source` in every document of every page and frame the host serves,
  // before the document's own scripts, in the order added. Before
  // open_window.
  void add_init_script(std::string source);

  // Makes a global function `name` in every document; a call hands its text
  // argument to `handler`. Before open_window.
  void add_binding(std::string name, BindingHandler handler);

  // Calls the page's global function `receiver` in `context` with one
  // argument, the JSON value `message`: data, never script text. A context
  // that is gone or a receiver that is not a plain identifier makes this a
  // no-op. Main thread.
  void deliver(const ContextHandle& context, std::string_view receiver, const nlohmann::json& message);

  // Runs `task` on the main loop, after the tasks posted before it. Any
  // thread. Tasks posted after the loop has ended never run.
  void post(std::function<void()> task);
  // post(), once `delay` has passed.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task);

  // How many tasks the task queue runs at once: enough that a task blocked
  // for long (an installer hand-off waiting for the setup program to start,
  // a call waiting on the desktop's file manager) leaves others to run, few
  // enough that a page calling without pause cannot make threads by the
  // hundred. More tasks wait their turn.
  static constexpr std::size_t kTaskWorkers = 4;

  // Runs `task` on the host's task queue, off the main thread, in the order
  // scheduled. Any thread. Tasks scheduled once end_tasks() has begun are
  // destroyed unrun.
  void schedule(std::function<void()> task);

  // After run(): takes no more tasks, drops those not started and waits up
  // to `grace` for the running ones (TaskQueue::end). kStillRunning when a
  // task still runs: it cannot be stopped, and the host's destructor would
  // wait for it.
  TaskQueue::Ending end_tasks(std::chrono::milliseconds grace);

  // Runs the loop on the calling (main) thread. `on_ready` runs first, on the
  // loop; its failure ends run() with that failure. Returns the exit status
  // (0 when the last window was closed or another start of the client took
  // over, 128 + signal when the process was asked to end), or a failure of
  // the runtime.
  Result<int> run(std::function<Status()> on_ready);

  // Starts the runtime and opens the window on options.start_url. From
  // on_ready. Fails when the runtime cannot be started; later failures end
  // run().
  Status open_window(WebViewOptions options);

 private:
  std::vector<std::string> scripts_;
  std::map<std::string, BindingHandler, std::less<>> bindings_;
  std::unique_ptr<ContextTable> contexts_;  // where the backend's reports go
  std::unique_ptr<WebViewBackend> backend_;
  // Last: ended first, so that no task outlives what it may post to.
  TaskQueue tasks_{kTaskWorkers, start_thread};
};

}  // namespace zolvi::platform
