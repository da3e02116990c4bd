// The web view host on Linux: a Chromium-family browser started with the
// DevTools pipe and driven over it.
//
// Start: the browser opens an app window on a fixed placeholder document
// (kPlaceholderPrefix + the window title). Before any page of the local
// origin is asked for, the host turns on request interception for the local
// origin for the whole browser, grants the trusted origin its network
// permissions and attaches to every target with waitForDebuggerOnStart, so
// new targets wait until their scripts and bindings are in place. Every page
// that shows the placeholder is then sent to the start address. This also
// serves a second start of the client with the same profile: the browser
// hands that start to the running one, which opens another window on the
// placeholder, and this host serves it like its own.

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "platform/browser_arguments.h"
#include "platform/linux/browser_process.h"
#include "platform/linux/devtools_pipe.h"
#include "platform/web_view_host.h"

namespace zolvi::platform {

namespace {

using json = nlohmann::json;

// A browser-initiated data: document; pages cannot navigate a window to one,
// so a page showing it was opened by a start of the client.
constexpr std::string_view kPlaceholderPrefix = "data:text/html,<title>";
constexpr std::string_view kPlaceholderSuffix = "</title>";

// The frame Chromium draws around an app window's client area (logical
// pixels), used until the real one has been measured.
constexpr double kEstimatedFrameWidth = 0;
constexpr double kEstimatedFrameHeight = 56;

// How long the browser gets to end after being asked before it is killed.
constexpr auto kBrowserCloseGrace = std::chrono::seconds(5);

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
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::string_view("-._~!$'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string_view text_member(const json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return {};
  return found->get_ref<const std::string&>();
}

// scheme://host[:port] of an http(s) address, or "" for anything else.
std::string http_origin(std::string_view url) {
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view scheme = url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return {};
  std::size_t host_end = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, host_end));
}

}  // namespace

class WebViewHost::Impl {
 public:
  Impl() : signals_(loop_, SIGINT, SIGTERM), children_(loop_, SIGCHLD), kill_timer_(loop_) {
    // A browser that goes away must not take the client with it through a
    // write to its closed pipe.
    signal(SIGPIPE, SIG_IGN);
  }

  void add_init_script(std::string source) { init_scripts_.push_back(std::move(source)); }
  void add_binding(std::string name, BindingHandler handler) { bindings_[std::move(name)] = std::move(handler); }
  void post(std::function<void()> task) { asio::post(loop_, std::move(task)); }

  Result<int> run(std::function<Status()> on_ready) {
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

  Status open_window(WebViewOptions options);
  void call_in_context(const ContextHandle& context, std::string_view function_declaration,
                       std::string_view json_argument);
  const std::string& runtime_version() const { return runtime_version_; }

 private:
  struct Session {
    std::string target_id;
    std::string type;
    bool is_window = false;         // a page target: a window of the browser
    bool start_navigation = false;  // sent to the start address already
    std::map<std::string, std::string> frame_urls;         // frame id → address
    std::map<std::int64_t, std::uint64_t> contexts;        // runtime context id → handle
  };
  struct Context {
    std::string session;
    std::int64_t runtime_id = 0;
    std::string frame_id;
    std::string origin;  // the context's security origin as the runtime reports it
  };

  void on_event(std::string_view method, const json& params, const std::string& session);
  void on_attached(const json& params);
  void on_detached(const json& params);
  void serve(const std::string& session_id, Session& session);
  void send_to_start(const std::string& session_id, Session& session);
  void fit_window(const std::string& session_id, const std::string& target_id, int attempts = 40);
  void on_request_paused(const json& params);
  void on_binding_called(const std::string& session_id, const json& params);
  void forget_context(const std::string& session_id, std::int64_t runtime_id);
  void watch_children();
  void on_child_ended(const BrowserProcess::Ending& ending);
  void finish(int status);
  void fail(Error error);
  void command_failed(std::string_view what, const std::string& error);
  void stop();

  asio::io_context loop_;
  asio::signal_set signals_;
  asio::signal_set children_;
  asio::steady_timer kill_timer_;

  std::vector<std::string> init_scripts_;
  std::map<std::string, BindingHandler, std::less<>> bindings_;
  WebViewOptions options_;
  std::string placeholder_url_;

  std::unique_ptr<BrowserProcess> process_;
  std::unique_ptr<DevToolsPipe> pipe_;
  std::string runtime_version_;

  std::map<std::string, Session> sessions_;
  std::map<std::uint64_t, Context> contexts_;
  std::uint64_t next_context_ = 1;
  int windows_ = 0;
  bool served_a_window_ = false;

  bool finishing_ = false;
  bool stopped_ = false;
  int exit_status_ = 0;
  std::optional<std::string> failure_;
};

Status WebViewHost::Impl::open_window(WebViewOptions options) {
  options_ = std::move(options);
  placeholder_url_ =
      std::string(kPlaceholderPrefix) + encode_for_data_url(options_.window.title) + std::string(kPlaceholderSuffix);

  std::vector<std::string> arguments = fixed_flags(options_.user_data_folder);
  double scale = 1.0;
  if (auto forced = find_switch_value(options_.browser_arguments, "force-device-scale-factor")) {
    if (double value = std::atof(forced->c_str()); value > 0) scale = value;
  }
  const WindowOptions& window = options_.window;
  FrameExtents estimate{0, std::llround(kEstimatedFrameHeight * scale), 0, 0};
  arguments.push_back("--window-size=" + std::to_string(std::lround(window.width + kEstimatedFrameWidth)) + "," +
                      std::to_string(std::lround(window.height + kEstimatedFrameHeight)));
  if (window.place) {
    if (auto position = window.place(estimate, scale)) {
      arguments.push_back("--window-position=" + std::to_string(std::lround(position->x)) + "," +
                          std::to_string(std::lround(position->y)));
    }
  }
  arguments.push_back("--app=" + placeholder_url_);
  arguments.insert(arguments.end(), options_.browser_arguments.begin(), options_.browser_arguments.end());

  auto launched = BrowserProcess::launch(options_.runtime.executable, arguments);
  if (!launched) return launched.take_error();
  process_ = std::move(*launched);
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

  pipe_->send("Browser.getVersion", json::object(), {}, [this](Result<json> reply) {
    if (reply) runtime_version_ = std::string(text_member(*reply, "product"));
  });

  // Interception and permissions first; only then may targets run.
  auto pending = std::make_shared<int>(options_.trusted_origin.empty() ? 1 : 2);
  auto then_attach = [this, pending](Result<json> reply, const char* what) {
    if (!reply) {
      command_failed(what, reply.error());
      return;
    }
    if (--*pending > 0) return;
    pipe_->send("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
  };
  std::string pattern = "http://" + options_.local_host + "/*";
  pipe_->send("Fetch.enable", {{"patterns", json::array({{{"urlPattern", pattern}, {"requestStage", "Request"}}})}}, {},
              [then_attach](Result<json> reply) { then_attach(std::move(reply), "cannot intercept the local origin"); });
  if (!options_.trusted_origin.empty()) {
    pipe_->send("Browser.grantPermissions",
                {{"origin", options_.trusted_origin}, {"permissions", json::array({"loopbackNetwork", "localNetwork"})}},
                {}, [then_attach](Result<json> reply) {
                  then_attach(std::move(reply), "cannot grant the local origin its network permissions");
                });
  }
  return {};
}

void WebViewHost::Impl::on_event(std::string_view method, const json& params, const std::string& session_id) {
  if (method == "Fetch.requestPaused") return on_request_paused(params);
  if (method == "Target.attachedToTarget") return on_attached(params);
  if (method == "Target.detachedFromTarget") return on_detached(params);

  auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return;
  Session& session = found->second;

  if (method == "Runtime.bindingCalled") return on_binding_called(session_id, params);
  if (method == "Runtime.executionContextCreated") {
    const json& context = params.value("context", json::object());
    if (!context.contains("id") || !context["id"].is_number_integer()) return;
    std::int64_t runtime_id = context["id"].get<std::int64_t>();
    std::string frame_id;
    if (auto aux = context.find("auxData"); aux != context.end() && aux->is_object()) {
      frame_id = std::string(text_member(*aux, "frameId"));
    }
    std::uint64_t handle = next_context_++;
    session.contexts[runtime_id] = handle;
    contexts_[handle] = Context{session_id, runtime_id, std::move(frame_id), std::string(text_member(context, "origin"))};
    return;
  }
  if (method == "Runtime.executionContextDestroyed") {
    if (auto id = params.find("executionContextId"); id != params.end() && id->is_number_integer()) {
      forget_context(session_id, id->get<std::int64_t>());
    }
    return;
  }
  if (method == "Runtime.executionContextsCleared") {
    for (auto& [runtime_id, handle] : session.contexts) contexts_.erase(handle);
    session.contexts.clear();
    return;
  }
  if (method == "Page.frameNavigated") {
    const json& frame = params.value("frame", json::object());
    std::string frame_id(text_member(frame, "id"));
    std::string url = std::string(text_member(frame, "url")) + std::string(text_member(frame, "urlFragment"));
    bool main_frame = !frame.contains("parentId");
    session.frame_urls[frame_id] = url;
    if (main_frame && session.is_window && url == placeholder_url_) send_to_start(session_id, session);
    return;
  }
  if (method == "Page.navigatedWithinDocument") {
    session.frame_urls[std::string(text_member(params, "frameId"))] = std::string(text_member(params, "url"));
    return;
  }
  if (method == "Page.frameDetached") {
    session.frame_urls.erase(std::string(text_member(params, "frameId")));
    return;
  }
}

void WebViewHost::Impl::on_attached(const json& params) {
  std::string session_id(text_member(params, "sessionId"));
  const json& info = params.value("targetInfo", json::object());
  if (session_id.empty()) return;
  Session& session = sessions_[session_id];
  session.target_id = std::string(text_member(info, "targetId"));
  session.type = std::string(text_member(info, "type"));

  if (session.type != "page" && session.type != "iframe") {
    // Workers and the browser's own UI: nothing to serve (requests are
    // intercepted for the whole browser), but they must not stay paused.
    pipe_->send("Runtime.runIfWaitingForDebugger", json::object(), session_id);
    return;
  }
  session.is_window = session.type == "page";
  if (session.is_window) {
    ++windows_;
    served_a_window_ = true;
  }
  serve(session_id, session);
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

void WebViewHost::Impl::serve(const std::string& session_id, Session& session) {
  (void)session;
  pipe_->send("Page.enable", json::object(), session_id);
  pipe_->send("Runtime.enable", json::object(), session_id);
  for (const std::string& source : init_scripts_) {
    pipe_->send("Page.addScriptToEvaluateOnNewDocument", {{"source", source}}, session_id);
  }
  for (const auto& [name, handler] : bindings_) pipe_->send("Runtime.addBinding", {{"name", name}}, session_id);
  // Frames of other sites and the page's workers are targets of their own.
  pipe_->send("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}},
              session_id);
  pipe_->send("Runtime.runIfWaitingForDebugger", json::object(), session_id);
}

void WebViewHost::Impl::send_to_start(const std::string& session_id, Session& session) {
  if (session.start_navigation) return;
  session.start_navigation = true;
  fit_window(session_id, session.target_id);
  // The page's renderer keeps the scripts added for new documents; a
  // navigation that starts before it has taken them can open the start page
  // without them (seen as a start page without ScriptBridge). One round trip
  // through the same renderer has it take everything sent before.
  pipe_->send("Runtime.evaluate", {{"expression", "0"}}, session_id, [this, session_id](Result<json>) {
    pipe_->send("Page.navigate", {{"url", options_.start_url}}, session_id, [this](Result<json> reply) {
      if (!reply) command_failed("cannot open the start page", reply.error());
    });
  });
}

// Measures the frame the runtime really draws and, when it differs from the
// estimate the window was opened with, sizes and places the window again.
void WebViewHost::Impl::fit_window(const std::string& session_id, const std::string& target_id, int attempts) {
  const WindowOptions& window = options_.window;
  pipe_->send(
      "Runtime.evaluate",
      {{"expression", "[outerWidth, innerWidth, outerHeight, innerHeight, devicePixelRatio]"}, {"returnByValue", true}},
      session_id, [this, session_id, target_id, window, attempts](Result<json> reply) {
        if (!reply || !sessions_.contains(session_id)) return;
        const json& value = (*reply)["result"].value("value", json());
        if (!value.is_array() || value.size() != 5) return;
        for (const json& number : value) {
          if (!number.is_number()) return;
        }
        double outer_width = value[0].get<double>(), inner_width = value[1].get<double>();
        double outer_height = value[2].get<double>(), inner_height = value[3].get<double>();
        double scale = value[4].get<double>() > 0 ? value[4].get<double>() : 1.0;
        // A document that has just been made may not know its window yet;
        // measure again a little later.
        if (inner_width <= 0 || inner_height <= 0 || outer_width < inner_width || outer_height < inner_height) {
          if (attempts <= 1) return;
          auto timer = std::make_shared<asio::steady_timer>(loop_, std::chrono::milliseconds(25));
          timer->async_wait([this, timer, session_id, target_id, attempts](const std::error_code& error) {
            if (!error && sessions_.contains(session_id)) fit_window(session_id, target_id, attempts - 1);
          });
          return;
        }
        double frame_width = outer_width - inner_width;
        double frame_height = outer_height - inner_height;
        if (frame_width == kEstimatedFrameWidth && frame_height == kEstimatedFrameHeight) return;
        // Chromium's frame has equal side borders; the rest of the height is
        // the title bar (and a bottom border as wide as a side border).
        double side = frame_width / 2;
        FrameExtents frame{std::llround(side * scale), std::llround((frame_height - side) * scale),
                           std::llround(side * scale), std::llround(side * scale)};
        json bounds = {{"width", std::lround(window.width + frame_width)},
                       {"height", std::lround(window.height + frame_height)}};
        if (window.place) {
          if (auto position = window.place(frame, scale)) {
            bounds["left"] = std::lround(position->x);
            bounds["top"] = std::lround(position->y);
          }
        }
        pipe_->send("Browser.getWindowForTarget", {{"targetId", target_id}}, {},
                    [this, bounds](Result<json> found) {
                      if (!found || !found->contains("windowId")) return;
                      pipe_->send("Browser.setWindowBounds", {{"windowId", (*found)["windowId"]}, {"bounds", bounds}});
                    });
      });
}

void WebViewHost::Impl::on_detached(const json& params) {
  auto found = sessions_.find(std::string(text_member(params, "sessionId")));
  if (found == sessions_.end()) return;
  for (auto& [runtime_id, handle] : found->second.contexts) contexts_.erase(handle);
  bool was_window = found->second.is_window;
  sessions_.erase(found);
  if (was_window && --windows_ == 0 && served_a_window_) finish(0);
}

void WebViewHost::Impl::on_request_paused(const json& params) {
  std::string request_id(text_member(params, "requestId"));
  const json& request = params.value("request", json::object());
  std::string url = std::string(text_member(request, "url")) + std::string(text_member(request, "urlFragment"));
  LocalReply reply = options_.local_content(url);
  json headers = json::array();
  for (const LocalHeader& header : reply.headers) headers.push_back({{"name", header.name}, {"value", header.value}});
  pipe_->send("Fetch.fulfillRequest",
              {{"requestId", request_id},
               {"responseCode", reply.status},
               {"responseHeaders", std::move(headers)},
               {"body", base64::encode(reply.body)}});
}

void WebViewHost::Impl::on_binding_called(const std::string& session_id, const json& params) {
  auto binding = bindings_.find(text_member(params, "name"));
  if (binding == bindings_.end()) return;
  auto runtime_id = params.find("executionContextId");
  if (runtime_id == params.end() || !runtime_id->is_number_integer()) return;
  Session& session = sessions_[session_id];
  auto handle = session.contexts.find(runtime_id->get<std::int64_t>());
  if (handle == session.contexts.end()) return;  // a context we never saw made: nothing to answer to
  const Context& context = contexts_[handle->second];

  BindingCall call;
  call.payload = std::string(text_member(params, "payload"));
  call.context = ContextHandle{handle->second};
  auto frame = session.frame_urls.find(context.frame_id);
  if (frame != session.frame_urls.end()) {
    // A frame's address and its context's origin disagree while the frame
    // moves to another document; the call then belongs to neither for sure.
    std::string frame_origin = http_origin(frame->second);
    if (frame_origin.empty() || frame_origin == context.origin) call.frame_url = frame->second;
  }
  binding->second(call);
}

void WebViewHost::Impl::call_in_context(const ContextHandle& handle, std::string_view function_declaration,
                                        std::string_view json_argument) {
  auto context = contexts_.find(handle.id);
  if (context == contexts_.end() || !pipe_) return;
  json argument = json::parse(json_argument, nullptr, /*allow_exceptions=*/false);
  if (argument.is_discarded()) return;
  pipe_->send("Runtime.callFunctionOn",
              {{"functionDeclaration", function_declaration},
               {"executionContextId", context->second.runtime_id},
               {"arguments", json::array({{{"value", std::move(argument)}}})},
               {"silent", true}},
              context->second.session);
}

void WebViewHost::Impl::forget_context(const std::string& session_id, std::int64_t runtime_id) {
  Session& session = sessions_[session_id];
  auto found = session.contexts.find(runtime_id);
  if (found == session.contexts.end()) return;
  contexts_.erase(found->second);
  session.contexts.erase(found);
}

void WebViewHost::Impl::watch_children() {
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

void WebViewHost::Impl::on_child_ended(const BrowserProcess::Ending& ending) {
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
  fail(make_error("the web view runtime ended unexpectedly (" + describe(ending) + ")"));
}

void WebViewHost::Impl::finish(int status) {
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

void WebViewHost::Impl::fail(Error error) {
  if (failure_ || stopped_) return;
  failure_ = std::move(error.message);
  bool was_finishing = finishing_;
  finish(1);
  if (was_finishing) stop();
}

// A command the start depends on failed. When the browser has gone away
// meanwhile, how it ended decides instead (a start handed to a browser
// already running ends this one cleanly).
void WebViewHost::Impl::command_failed(std::string_view what, const std::string& error) {
  if (!pipe_ || !pipe_->is_open()) return;
  fail(make_error(std::string(what) + ": " + error));
}

void WebViewHost::Impl::stop() {
  if (stopped_) return;
  stopped_ = true;
  kill_timer_.cancel();
  loop_.stop();
}

WebViewHost::WebViewHost() : impl_(std::make_unique<Impl>()) {}
WebViewHost::~WebViewHost() = default;
void WebViewHost::add_init_script(std::string source) { impl_->add_init_script(std::move(source)); }
void WebViewHost::add_binding(std::string name, BindingHandler handler) {
  impl_->add_binding(std::move(name), std::move(handler));
}
void WebViewHost::call_in_context(const ContextHandle& context, std::string_view function_declaration,
                                  std::string_view json_argument) {
  impl_->call_in_context(context, function_declaration, json_argument);
}
void WebViewHost::post(std::function<void()> task) { impl_->post(std::move(task)); }
Result<int> WebViewHost::run(std::function<Status()> on_ready) { return impl_->run(std::move(on_ready)); }
Status WebViewHost::open_window(WebViewOptions options) { return impl_->open_window(std::move(options)); }
const std::string& WebViewHost::runtime_version() const { return impl_->runtime_version(); }

}  // namespace zolvi::platform
