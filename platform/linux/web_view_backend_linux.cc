// The web view backend on Linux: a Chromium-family browser started with the
// DevTools pipe and driven over it.
//
// Start: the browser opens an app window on a fixed placeholder document
// (kPlaceholderPrefix + the window title). Before any page of the local
// origin is asked for, the backend turns on request interception for the
// local origin for the whole browser, grants the trusted origin its network
// permissions and attaches to every target with waitForDebuggerOnStart, so
// new targets wait until their scripts and bindings are in place. Every page
// that shows the placeholder is then sent to the start address. This also
// serves a second start of the client with the same profile: the browser
// hands that start to the running one, which opens another window on the
// placeholder, and this backend serves it like its own.
//
// When a process of the runtime fails, the backend does what
// runtime_failure.h decides: a page whose renderer ended (the DevTools
// protocol's Inspector.targetCrashed) is reloaded, and a browser process that
// ends after it has shown a window is started again with the same arguments
// and served as at the start: its window goes to the start page.

#include <signal.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/print_line.h"
#include "base/shell_words.h"
#include "base/strings.h"
#include "platform/linux/browser_process.h"
#include "platform/linux/devtools_pipe.h"
#include "platform/linux/runtime_log.h"
#include "platform/linux/runtime_profile.h"
#include "platform/linux/window_fitting.h"
#include "platform/linux/x11_window_hints.h"
#include "platform/runtime_failure.h"
#include "platform/web_view_backend.h"

namespace zolvi::platform {

namespace packed {
std::string_view page_guard();  // platform/linux/js/page_guard.js
std::string_view deliver();     // platform/linux/js/deliver.js
}  // namespace packed

namespace {

using json = nlohmann::json;

// A browser-initiated data: document; pages cannot navigate a window to one,
// so a page showing it was opened by a start of the client.
constexpr std::string_view kPlaceholderPrefix = "data:text/html,<title>";
constexpr std::string_view kPlaceholderSuffix = "</title>";

// How long the browser gets to end after being asked before it is killed.
constexpr auto kBrowserCloseGrace = std::chrono::seconds(5);

// The runtime's standard error, in the profile folder.
constexpr std::string_view kRuntimeLogName = "runtime.log";

// Why a runtime started as root without --no-sandbox ended before its first
// window, and what the user can do: Chromium's sandbox cannot run as root,
// and Chromium refuses to start without it unless told to.
std::string refused_as_root(const BrowserProcess::Ending& ending) {
  return "the web view runtime does not run as root with its sandbox on (" + describe(ending) +
         "): start Zolvi as a user other than root, or, to run it as root without the runtime's sandbox, "
         "add --no-sandbox to WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
}

// Why a runtime started as a user other than root ended before its first
// window when it found no sandbox to run in: the kernel gives no
// unprivileged user namespaces (a hardened kernel, a chroot, an AppArmor
// rule) and Chromium's setuid helper is not installed.
std::string no_usable_sandbox(const BrowserProcess::Ending& ending) {
  return "the web view runtime found no sandbox it can use (" + describe(ending) +
         "): install Chromium's sandbox helper (the chromium-sandbox package), or allow unprivileged user "
         "namespaces";
}

// Flags every start gets: the pipe, the profile, no first-run UI, no network
// traffic of the browser's own, no default-browser question.
std::vector<std::string> fixed_flags(const std::string& user_data_folder) {
  return {
      "--remote-debugging-pipe",
      "--user-data-dir=" + user_data_folder,
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
  };
}

// Percent-encodes what a URL's path may not hold as is; enough for a title.
std::string encode_for_data_url(std::string_view text) {
  return percent_encode(text, [](unsigned char c) {
    return !std::isalnum(c) &&
           std::string_view("-._~!$'()*+,;=:@").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

std::string_view text_member(const json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return {};
  return found->get_ref<const std::string&>();
}

// A frame's or a request's address, which the protocol gives in two parts.
std::string address_of(const json& object) {
  return std::string(text_member(object, "url")) + std::string(text_member(object, "urlFragment"));
}

// The page guard with the window's settings written in.
std::string page_guard_script(const WindowOptions& window) {
  json settings = {{"zoomKeys", window.zoom_keys == ZoomKeys::kOn},
                   {"fileDropsToPage", window.file_drops == FileDrops::kToPage}};
  std::string script(packed::page_guard());
  constexpr std::string_view kSlot = "__ZOLVI_PAGE_GUARD__";
  script.replace(script.find(kSlot), kSlot.size(), settings.dump());
  return script;
}

// The browser arguments: the configured text, then the user's own, split
// the way a shell would split them.
std::vector<std::string> browser_arguments(const std::string& configured) {
  std::vector<std::string> arguments = split_shell_words(configured);
  if (const char* extra = std::getenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS")) {
    for (std::string& argument : split_shell_words(extra)) arguments.push_back(std::move(argument));
  }
  return arguments;
}

class LinuxBackend final : public WebViewBackend {
 public:
  explicit LinuxBackend(WebViewEvents& events)
      : events_(events), signals_(loop_), children_(loop_, SIGCHLD), kill_timer_(loop_) {
    // A browser that goes away must not take the client with it through a
    // write to its closed pipe.
    signal(SIGPIPE, SIG_IGN);
  }

  void post(std::function<void()> task) override { asio::post(loop_, std::move(task)); }
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    // A timer of its own is safe to arm from any thread; the loop's thread
    // runs its handler.
    auto timer = std::make_shared<asio::steady_timer>(loop_, delay);
    timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
      if (!error) task();
    });
  }
  Result<int> run(std::function<Status()> on_ready) override;
  Status open_window(const WebViewOptions& options, std::span<const std::string> scripts,
                     std::span<const std::string> bindings) override;
  void deliver(const std::string& view, std::int64_t context, std::string_view receiver,
               const nlohmann::json& message) override;
  void report_frames(const std::string& view) override;

 private:
  struct Session {
    std::string target_id;
    bool is_window = false;         // a page target: a window of the browser
    bool start_navigation = false;  // sent to the start address already
  };

  void prepare_profile(const std::string& user_data_folder, const std::vector<std::string>& arguments);
  Status start_runtime();
  void restart_runtime();
  void on_crashed(const std::string& session_id, const Session& session);
  void on_loaded(const std::string& session_id);
  void on_event(std::string_view method, const json& params, const std::string& session);
  void on_attached(const json& params);
  void on_detached(const json& params);
  void serve(const std::string& session_id);
  void send_to_start(const std::string& session_id, Session& session);
  void on_request_paused(const json& params);
  void watch_children();
  void on_child_ended(const BrowserProcess::Ending& ending);
  void finish(int status);
  void fail(Error error);
  void command_failed(std::string_view what, const std::string& error);
  void stop();

  WebViewEvents& events_;
  asio::io_context loop_;
  asio::signal_set signals_;
  asio::signal_set children_;
  asio::steady_timer kill_timer_;

  std::vector<std::string> scripts_;
  std::vector<std::string> bindings_;
  std::string start_url_;
  std::string placeholder_url_;
  std::unique_ptr<WindowFitter> fitter_;
  std::unique_ptr<X11WindowHints> hints_;
  // How the runtime is started, kept for a start after it has ended.
  std::string executable_;
  std::vector<std::string> arguments_;
  std::string trusted_origin_;
  std::string local_host_;
  X11WindowHints::Options hint_options_;
  RuntimeFailurePolicy failures_;

  std::unique_ptr<RuntimeLog> log_;
  std::unique_ptr<BrowserProcess> process_;
  std::unique_ptr<DevToolsPipe> pipe_;

  std::map<std::string, Session> sessions_;
  int windows_ = 0;
  bool served_a_window_ = false;

  bool finishing_ = false;
  bool stopped_ = false;
  int exit_status_ = 0;
  std::optional<std::string> failure_;
};

Result<int> LinuxBackend::run(std::function<Status()> on_ready) {
  // Taken from here on: before, there is nothing to end but the process,
  // which the signals' own action does at once.
  signals_.add(SIGINT);
  signals_.add(SIGTERM);
  signals_.async_wait([this](const std::error_code& error, int signal_number) {
    if (!error) finish(128 + signal_number);
  });
  watch_children();
  asio::post(loop_, [this, on_ready = std::move(on_ready)] {
    Status ready = on_ready();
    if (!ready) fail(ready.take_error());
  });
  loop_.run();
  if (failure_) return make_error(*failure_);
  return exit_status_;
}

// The profile folder is made first, with the folders above it, so that the
// runtime's diagnostics go to its log from the first start on; when the log
// cannot be written they stay on standard error, which is no reason to stop.
// Then the password manager is turned off in the profile the runtime opens,
// before the runtime reads its preferences; a profile that cannot be written
// is reported and does not stop the start either (the runtime may then offer
// to save a password, and says itself what it cannot write).
void LinuxBackend::prepare_profile(const std::string& user_data_folder,
                                   const std::vector<std::string>& arguments) {
  if (Status made = make_folders(user_data_folder); !made) {
    print_line("cannot make the web view's profile folder: " + made.error());
    return;
  }
  auto log = RuntimeLog::open(loop_, user_data_folder + "/" + std::string(kRuntimeLogName));
  if (log) log_ = std::move(*log);
  const std::string profile =
      find_switch_value(arguments, "profile-directory").value_or(std::string(kDefaultProfileName));
  if (Status off = turn_off_password_saving(user_data_folder, profile); !off)
    print_line("cannot turn off the web view's password saving: " + off.error());
}

Status LinuxBackend::open_window(const WebViewOptions& options, std::span<const std::string> scripts,
                                 std::span<const std::string> bindings) {
  scripts_.assign(scripts.begin(), scripts.end());
  scripts_.push_back(page_guard_script(options.window));
  bindings_.assign(bindings.begin(), bindings.end());
  start_url_ = options.start_url;
  placeholder_url_ = std::string(kPlaceholderPrefix) + encode_for_data_url(options.window.title) +
                     std::string(kPlaceholderSuffix);

  std::vector<std::string> user_arguments = browser_arguments(options.browser_arguments);
  double scale = 1.0;
  if (auto forced = find_switch_value(user_arguments, "force-device-scale-factor")) {
    if (double value = std::atof(forced->c_str()); value > 0) scale = value;
  }
  fitter_ = std::make_unique<WindowFitter>(
      loop_, options.window, [this](const std::string& session) { return sessions_.contains(session); },
      [this](const MeasuredFrame& frame) {
        if (hints_) hints_->frame_measured(frame);
      });
  std::vector<std::string> arguments = fixed_flags(options.user_data_folder);
  // The window class (X11's WM_CLASS): the dock matches the windows to the
  // desktop entry by it, and groups them.
  if (!options.window.app_id.empty()) arguments.push_back("--class=" + options.window.app_id);
  for (std::string& argument : fitter_->launch_arguments(scale)) arguments.push_back(std::move(argument));
  arguments.push_back("--app=" + placeholder_url_);
  arguments.insert(arguments.end(), user_arguments.begin(), user_arguments.end());

  prepare_profile(options.user_data_folder, arguments);
  executable_ = options.runtime.executable;
  arguments_ = std::move(arguments);
  trusted_origin_ = options.trusted_origin;
  local_host_ = options.local_host;
  hint_options_ = {options.window.icon, options.window.min_width, options.window.min_height};
  return start_runtime();
}

// Starts the browser and, once it has taken the local origin's interception
// and the trusted origin's permissions, lets its targets run.
Status LinuxBackend::start_runtime() {
  auto launched = BrowserProcess::launch(executable_, arguments_, log_ ? log_->child_end() : -1);
  if (!launched) return launched.take_error();
  process_ = std::move(*launched);
  // The icon and the minimum size Chromium takes from no switch go onto its
  // windows on an X11 display. The watcher connects on its own thread, after
  // the browser has been started, and finds the windows made meanwhile.
  hints_ = X11WindowHints::open(hint_options_, process_->pid());
  if (log_) log_->start();
  pipe_ = std::make_unique<DevToolsPipe>(loop_, process_->take_command_fd(), process_->take_reply_fd());
  pipe_->start([this](std::string_view method, const json& params,
                      const std::string& session) { on_event(method, params, session); },
               [this] {
                 // The browser closed its end: it is ending. Its exit decides
                 // what happens; make sure it comes.
                 if (!finishing_) {
                   kill_timer_.expires_after(kBrowserCloseGrace);
                   kill_timer_.async_wait([this](const std::error_code& error) {
                     if (!error && process_) process_->kill_now(SIGKILL);
                   });
                 }
               });

  // Interception and permissions first; only then may targets run.
  auto pending = std::make_shared<int>(trusted_origin_.empty() ? 1 : 2);
  auto then_attach = [this, pending](Result<json> reply, const char* what) {
    if (!reply) {
      command_failed(what, reply.error());
      return;
    }
    if (--*pending > 0) return;
    pipe_->send("Target.setAutoAttach",
                {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
  };
  std::string pattern = "http://" + local_host_ + "/*";
  pipe_->send("Fetch.enable",
              {{"patterns", json::array({{{"urlPattern", pattern}, {"requestStage", "Request"}}})}}, {},
              [then_attach](Result<json> reply) {
                then_attach(std::move(reply), "cannot intercept the local origin");
              });
  if (!trusted_origin_.empty()) {
    pipe_->send(
        "Browser.grantPermissions",
        {{"origin", trusted_origin_}, {"permissions", json::array({"loopbackNetwork", "localNetwork"})}}, {},
        [then_attach](Result<json> reply) {
          then_attach(std::move(reply), "cannot grant the local origin its network permissions");
        });
  }
  return {};
}

void LinuxBackend::on_event(std::string_view method, const json& params, const std::string& session_id) {
  if (method == "Fetch.requestPaused") return on_request_paused(params);
  if (method == "Target.attachedToTarget") return on_attached(params);
  if (method == "Target.detachedFromTarget") return on_detached(params);

  auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return;
  Session& session = found->second;

  if (method == "Runtime.bindingCalled") {
    auto context = params.find("executionContextId");
    if (context == params.end() || !context->is_number_integer()) return;
    events_.binding_called(session_id, context->get<std::int64_t>(), text_member(params, "name"),
                           std::string(text_member(params, "payload")));
    return;
  }
  if (method == "Runtime.executionContextCreated") {
    const json& context = params.value("context", json::object());
    if (!context.contains("id") || !context["id"].is_number_integer()) return;
    std::string frame_id;
    if (auto aux = context.find("auxData"); aux != context.end() && aux->is_object()) {
      frame_id = std::string(text_member(*aux, "frameId"));
    }
    events_.context_created(session_id, context["id"].get<std::int64_t>(), std::move(frame_id),
                            std::string(text_member(context, "origin")));
    return;
  }
  if (method == "Runtime.executionContextDestroyed") {
    if (auto id = params.find("executionContextId"); id != params.end() && id->is_number_integer()) {
      events_.context_destroyed(session_id, id->get<std::int64_t>());
    }
    return;
  }
  // The contexts of a page go when its main frame commits another document,
  // not when a renderer says they were cleared: on a move to another
  // process the old renderer's "cleared" can come after the new document's
  // first contexts and would take them away (the page's calls then got no
  // answer). The new document's contexts always follow its frameNavigated.
  if (method == "Runtime.executionContextsCleared") return;
  if (method == "Inspector.targetCrashed") return on_crashed(session_id, session);
  if (method == "Page.loadEventFired") {
    if (session.is_window) on_loaded(session_id);
    return;
  }
  if (method == "Page.frameNavigated") {
    const json& frame = params.value("frame", json::object());
    std::string url = address_of(frame);
    bool main_frame = !frame.contains("parentId");
    if (main_frame) events_.contexts_cleared(session_id);
    events_.frame_address(session_id, std::string(text_member(frame, "id")), url);
    if (main_frame && session.is_window && url == placeholder_url_) send_to_start(session_id, session);
    return;
  }
  if (method == "Page.navigatedWithinDocument") {
    return events_.frame_address(session_id, std::string(text_member(params, "frameId")),
                                 std::string(text_member(params, "url")));
  }
  if (method == "Page.frameDetached") {
    // A frame swapped into another process still shows its document (the
    // old process says so when it lets go, possibly after the new one has
    // reported the frame); only a removed frame is gone.
    if (text_member(params, "reason") == "swap") return;
    return events_.frame_address(session_id, std::string(text_member(params, "frameId")), {});
  }
}

void LinuxBackend::on_attached(const json& params) {
  std::string session_id(text_member(params, "sessionId"));
  const json& info = params.value("targetInfo", json::object());
  if (session_id.empty()) return;
  std::string type(text_member(info, "type"));
  if (type != "page" && type != "iframe") {
    // Workers and the browser's own UI: nothing to serve (requests are
    // intercepted for the whole browser), but they must not stay paused.
    pipe_->send("Runtime.runIfWaitingForDebugger", json::object(), session_id);
    return;
  }
  Session& session = sessions_[session_id];
  session.target_id = std::string(text_member(info, "targetId"));
  session.is_window = type == "page";
  if (session.is_window) {
    ++windows_;
    served_a_window_ = true;
  }
  serve(session_id);
  if (!session.is_window) return;
  if (text_member(info, "url") == placeholder_url_) return send_to_start(session_id, session);
  // The placeholder may have been shown between the attach and Page.enable,
  // too late for a frameNavigated event: ask once.
  pipe_->send("Page.getFrameTree", json::object(), session_id, [this, session_id](Result<json> reply) {
    auto found = sessions_.find(session_id);
    if (!reply || found == sessions_.end()) return;
    const json& frame = (*reply).value("frameTree", json::object()).value("frame", json::object());
    if (text_member(frame, "url") == placeholder_url_) send_to_start(session_id, found->second);
  });
}

void LinuxBackend::serve(const std::string& session_id) {
  // Inspector: the target's crash, reported by the browser.
  pipe_->send("Inspector.enable", json::object(), session_id);
  pipe_->send("Page.enable", json::object(), session_id);
  pipe_->send("Runtime.enable", json::object(), session_id);
  for (const std::string& source : scripts_) {
    pipe_->send("Page.addScriptToEvaluateOnNewDocument", {{"source", source}}, session_id);
  }
  for (const std::string& name : bindings_) pipe_->send("Runtime.addBinding", {{"name", name}}, session_id);
  // Frames of other sites and the page's workers are targets of their own.
  pipe_->send("Target.setAutoAttach",
              {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, session_id);
  pipe_->send("Runtime.runIfWaitingForDebugger", json::object(), session_id);
}

void LinuxBackend::send_to_start(const std::string& session_id, Session& session) {
  if (session.start_navigation) return;
  session.start_navigation = true;
  fitter_->fit(*pipe_, session_id, session.target_id);
  // The page's renderer keeps the scripts added for new documents; a
  // navigation that starts before it has taken them can open the start page
  // without them (seen as a start page without ScriptBridge). One round trip
  // through the same renderer has it take everything sent before.
  pipe_->send("Runtime.evaluate", {{"expression", "0"}}, session_id, [this, session_id](Result<json>) {
    pipe_->send("Page.navigate", {{"url", start_url_}}, session_id, [this](Result<json> reply) {
      if (!reply) command_failed("cannot open the start page", reply.error());
    });
  });
}

// Some runtime versions now and then leave out a document's
// frameNavigated (seen on a window's move from the placeholder to the start
// page): the frame tree has every frame's committed address.
void LinuxBackend::report_frames(const std::string& view) {
  pipe_->send("Page.getFrameTree", json::object(), view, [this, view](Result<json> reply) {
    if (reply) {
      const json root = (*reply).value("frameTree", json::object());
      std::vector<const json*> trees{&root};
      while (!trees.empty()) {
        const json& tree = *trees.back();
        trees.pop_back();
        const json& frame = tree.value("frame", json::object());
        std::string id(text_member(frame, "id"));
        std::string url = address_of(frame);
        if (!id.empty() && !url.empty()) events_.frame_address(view, id, std::move(url));
        if (auto children = tree.find("childFrames"); children != tree.end() && children->is_array()) {
          for (const json& child : *children) trees.push_back(&child);
        }
      }
    }
    events_.frames_reported(view);
  });
}

void LinuxBackend::on_detached(const json& params) {
  std::string session_id(text_member(params, "sessionId"));
  auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return;
  bool was_window = found->second.is_window;
  sessions_.erase(found);
  failures_.closed(session_id);
  events_.view_closed(session_id);
  if (was_window && --windows_ == 0 && served_a_window_) finish(0);
}

void LinuxBackend::on_request_paused(const json& params) {
  std::string request_id(text_member(params, "requestId"));
  const json& request = params.value("request", json::object());
  std::string url = address_of(request);
  HttpReply reply = events_.local_request(url);
  json headers = json::array();
  for (const HttpHeader& header : reply.headers)
    headers.push_back({{"name", header.name}, {"value", header.value}});
  pipe_->send("Fetch.fulfillRequest", {{"requestId", request_id},
                                       {"responseCode", reply.status},
                                       {"responseHeaders", std::move(headers)},
                                       {"body", base64::encode(reply.body)}});
}

void LinuxBackend::deliver(const std::string& view, std::int64_t context, std::string_view receiver,
                           const nlohmann::json& message) {
  if (!pipe_) return;
  pipe_->send("Runtime.callFunctionOn",
              {{"functionDeclaration", packed::deliver()},
               {"executionContextId", context},
               {"arguments", json::array({{{"value", receiver}}, {{"value", message}}})},
               {"silent", true}},
              view);
}

void LinuxBackend::watch_children() {
  children_.async_wait([this](const std::error_code& error, int) {
    if (error) return;
    if (process_) {
      if (auto ending = process_->poll()) {
        on_child_ended(*ending);
        return;
      }
    }
    watch_children();
  });
}

void LinuxBackend::on_child_ended(const BrowserProcess::Ending& ending) {
  if (finishing_) return stop();
  bool clean = ending.kind == BrowserProcess::Ending::Kind::kExited && ending.code == 0;
  if (clean) {
    // Either the user closed the last window (the browser ends with it), or
    // the browser handed this start to one already running with the same
    // profile, which now serves the window.
    exit_status_ = 0;
    finishing_ = true;
    return stop();
  }
  // Started as root without --no-sandbox, a runtime that ends before its
  // first window has refused to run.
  if (!served_a_window_ && ending.kind == BrowserProcess::Ending::Kind::kExited && ::geteuid() == 0 &&
      !has_switch(arguments_, "no-sandbox")) {
    return fail(make_error(refused_as_root(ending)));
  }
  if (!served_a_window_ && ending.kind == BrowserProcess::Ending::Kind::kExited && log_) {
    log_->drain();  // its last words may still wait in the pipe; the start fails either way
    if (log_->said_no_usable_sandbox()) return fail(make_error(no_usable_sandbox(ending)));
  }
  // A runtime that ends before its first window has failed to start; one
  // that ends later gets the answer runtime_failure.h gives.
  if (served_a_window_ &&
      failures_.on_failure({}, RuntimeFailure::kRuntimeEnded) == FailureAction::kNewWebView)
    return restart_runtime();
  fail(make_error("the web view runtime ended unexpectedly (" + describe(ending) + ")"));
}

// The browser ended and its windows with it: their views are gone, and a
// new browser opens its window on the placeholder, which goes to the start
// page as at the start.
void LinuxBackend::restart_runtime() {
  // The timer the old pipe's end set would end the new browser.
  kill_timer_.cancel();
  pipe_.reset();
  hints_.reset();
  process_.reset();
  std::vector<std::string> gone;
  for (const auto& [session_id, session] : sessions_) gone.push_back(session_id);
  sessions_.clear();
  windows_ = 0;
  for (const std::string& session_id : gone) {
    failures_.closed(session_id);
    events_.view_closed(session_id);
  }
  if (log_) {
    if (Status next = log_->next_runtime(); !next) {
      print_line("cannot keep the web view runtime's log: " + next.error());
      log_.reset();
    }
  }
  if (Status started = start_runtime(); !started) return fail(started.take_error());
  watch_children();
}

// A window's document has loaded: a page, unless it is the placeholder or
// one of the runtime's error pages (the frame tree has the address even when
// the runtime left the document's frameNavigated out).
void LinuxBackend::on_loaded(const std::string& session_id) {
  pipe_->send("Page.getFrameTree", json::object(), session_id, [this, session_id](Result<json> reply) {
    if (!reply || !sessions_.contains(session_id)) return;
    const json& frame = (*reply).value("frameTree", json::object()).value("frame", json::object());
    if (text_member(frame, "url") != placeholder_url_ && !frame.contains("unreachableUrl"))
      failures_.page_loaded(session_id);
  });
}

// A target's renderer ended. The browser shows its error page in the
// target; a window's page is reloaded where runtime_failure.h says so.
void LinuxBackend::on_crashed(const std::string& session_id, const Session& session) {
  const RuntimeFailure failure = session.is_window ? RuntimeFailure::kPageEnded : RuntimeFailure::kFrameEnded;
  if (failures_.on_failure(session_id, failure) == FailureAction::kReload)
    pipe_->send("Page.reload", json::object(), session_id);
}

void LinuxBackend::finish(int status) {
  if (finishing_) return;
  finishing_ = true;
  exit_status_ = status;
  if (!process_ || process_->poll()) return stop();
  if (pipe_ && pipe_->is_open()) {
    pipe_->send("Browser.close", json::object());
  } else {
    process_->kill_now(SIGTERM);
  }
  kill_timer_.expires_after(kBrowserCloseGrace);
  kill_timer_.async_wait([this](const std::error_code& error) {
    if (!error && process_) process_->kill_now(SIGKILL);
  });
}

void LinuxBackend::fail(Error error) {
  if (failure_ || stopped_) return;
  failure_ = std::move(error.message);
  bool was_finishing = finishing_;
  finish(1);
  if (was_finishing) stop();
}

// A command the start depends on failed. When the browser has gone away
// meanwhile, how it ended decides instead (a start handed to a browser
// already running ends this one cleanly).
void LinuxBackend::command_failed(std::string_view what, const std::string& error) {
  if (!pipe_ || !pipe_->is_open()) return;
  fail(make_error(std::string(what) + ": " + error));
}

void LinuxBackend::stop() {
  if (stopped_) return;
  stopped_ = true;
  kill_timer_.cancel();
  // The loop does not run again: what the runtime wrote last is kept now.
  if (log_) log_->drain();
  loop_.stop();
}

}  // namespace

std::unique_ptr<WebViewBackend> WebViewBackend::create(WebViewEvents& events) {
  return std::make_unique<LinuxBackend>(events);
}

}  // namespace zolvi::platform
