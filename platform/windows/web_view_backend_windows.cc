// The web view backend on Windows: a Win32 window whose client area a
// WebView2 controller fills, on the Win32 message loop of the main thread.
//
// Start: the window opens with the configured client size, centred where the
// host asks, with the icon group of the executable's resources. The loader
// (webview2_loader.h) creates the environment for the profile folder and the
// browser arguments, the environment creates the controller, and only when
// every page script is in place (AddScriptToExecuteOnDocumentCreated, the
// binding shim first) does the web view go to the start address. Requests
// for the local origin are answered through WebResourceRequested from the
// host's handler, never from the network.
//
// Bindings travel as web messages (binding_shim.js). The runtime names the
// document that posted each one (its Source), in the top-level document or
// in an iframe (ICoreWebView2Frame2); the backend reports one context per
// frame document to the host, and posts answers back to that frame as JSON,
// addressed to that document.
//
// A page's new window of the local origin is served like the first: the
// backend opens a window of its own with a web view set up the same way (the
// same scripts, resource handler and bridge) and hands it to the runtime for
// the new page. Each web view is a view of its own; the client ends when the
// last of these windows closes.
//
// The parts: the task pump (task_window.h), the windows (top_level_window.h),
// the environment's options (environment_options.h), the answers to local
// requests (resource_response.h) and each web view's frames and contexts
// (frame_table.h). This file sets up the web views and ties the parts
// together.
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/url.h"
#include "platform/runtime_failure.h"
#include "platform/system_error.h"
#include "platform/web_view_backend.h"
#include "platform/windows/binding_shim.h"
#include "platform/windows/com_handler.h"
#include "platform/windows/com_text.h"
#include "platform/windows/environment_options.h"
#include "platform/windows/frame_table.h"
#include "platform/windows/hang_dialog.h"
#include "platform/windows/hresult_text.h"
#include "platform/windows/resource_response.h"
#include "platform/windows/task_window.h"
#include "platform/windows/top_level_window.h"
#include "platform/windows/utf16.h"
#include "platform/windows/webview2.h"
#include "platform/windows/webview2_loader.h"

namespace zolvi::platform {

namespace {

using json = nlohmann::json;
using Microsoft::WRL::ComPtr;

// Each web view is a view, known by its name: the first window's is "main",
// the new windows of the local origin are "window-2", "window-3" and so on.
const std::string kMainView = "main";

// A page's request for a new window, waiting (its deferral) for the web view
// the host makes for it. It completes exactly once, however it ends: handed
// over, or refused when the window cannot be made, fails its set-up or is
// closed before; whoever holds it last completes it, refused, if nothing
// else did, so that the page's request never hangs.
class PendingWindow {
 public:
  PendingWindow(ICoreWebView2NewWindowRequestedEventArgs* args, ComPtr<ICoreWebView2Deferral> deferral)
      : args_(args), deferral_(std::move(deferral)) {}
  ~PendingWindow() { refuse(); }
  PendingWindow(const PendingWindow&) = delete;
  PendingWindow& operator=(const PendingWindow&) = delete;

  ICoreWebView2NewWindowRequestedEventArgs& args() { return *args_.Get(); }
  // No window for the page (Handled with none set).
  void refuse() {
    if (std::exchange(done_, true)) return;
    args_->put_Handled(TRUE);
    deferral_->Complete();
  }
  // The page gets the web view set as its new window.
  void complete() {
    if (!std::exchange(done_, true)) deferral_->Complete();
  }

 private:
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args_;
  ComPtr<ICoreWebView2Deferral> deferral_;
  bool done_ = false;
};

class WindowsBackend final : public WebViewBackend {
 public:
  explicit WindowsBackend(WebViewEvents& events);
  ~WindowsBackend() override;

  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    tasks_->post_after(delay, std::move(task));
  }
  Result<int> run(std::function<Status()> on_ready) override;
  Status open_window(const WebViewOptions& options, std::span<const std::string> scripts,
                     std::span<const std::string> bindings) override;
  void deliver(const std::string& view_name, std::int64_t context, std::string_view receiver,
               const nlohmann::json& message) override;
  // Every call comes with the address of the document that posted it, and
  // that address is reported before the call: the frames are never behind.
  void report_frames(const std::string& view_name) override { events_.frames_reported(view_name); }

 private:
  // A window of the backend's and the web view that fills it.
  struct View {
    View(WindowsBackend& owner, const std::string& name)
        : backend(&owner), name(name), frames(name, owner.events_, owner.next_context_) {}
    WindowsBackend* backend;
    std::string name;
    HWND window = nullptr;  // null once the window is gone
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> web_view;
    FrameTable frames;
    // Whether the local origin's requests of every frame reach the host, or
    // (a runtime without ICoreWebView2_22) the top-level document's and its
    // same-origin frames' only.
    bool serves_every_frame = false;
  };

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_window_message(View& view, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  View* find_view(const std::string& view_name);
  // The view of that name while its web view is open: what its handlers
  // act on. A closing view's handlers may still run, from inside Close.
  View* live_view(const std::string& view_name) {
    View* view = find_view(view_name);
    return view && view->web_view ? view : nullptr;
  }
  View& add_view(std::string view_name);
  Status create_window(View& view);
  void close_view(View& view);
  // Destroys the view's window, from outside its window procedure.
  void close_window(View& view) {
    if (view.window) DestroyWindow(view.window);
  }
  void fill_client_area(View& view);
  Status take_controller(View& view, ICoreWebView2Controller* controller);
  Status create_environment();
  void on_environment(HRESULT result, ICoreWebView2Environment* environment);
  void restart_runtime();
  void ask_about_hang(const std::string& view_name);
  void on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void open_local_window(ICoreWebView2NewWindowRequestedEventArgs* args);

  // The set-up every web view gets before its first page, in this order;
  // `then` runs once the scripts are in. A new window's view answers local
  // requests only once it is handed over (kAfterFirstPage: `then` does it).
  // `failed` runs instead when a script cannot be added (with the reason)
  // or the view closes meanwhile (none).
  enum class LocalRequests { kNow, kAfterFirstPage };
  Status set_up_web_view(View& view, LocalRequests local, std::function<void()> then,
                         std::function<void(std::optional<std::string>)> failed);
  Status answer_local_requests(View& view);
  void handle_new_windows(View& view);
  void follow_documents(View& view);
  void watch_processes(View& view);
  void add_scripts_then(View& view, std::function<void()> then,
                        std::function<void(std::optional<std::string>)> failed);

  void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  void on_frame_created(View& view, ICoreWebView2FrameCreatedEventArgs* args);
  void on_message(View& view, const std::string& frame, ICoreWebView2WebMessageReceivedEventArgs* args);
  void fail(std::string what, HRESULT result);
  void fail(std::string message);

  // A handler's function that does nothing once the backend is gone: the
  // runtime may still call a handler it holds, late, as late as the
  // teardown's CoUninitialize; it must not reach a freed backend or view.
  template <typename Function>
  auto while_alive(Function function) {
    return [alive = std::weak_ptr<void>(alive_), function = std::move(function)](auto&&... args) mutable {
      if (alive.expired()) return HRESULT{S_OK};
      return function(std::forward<decltype(args)>(args)...);
    };
  }

  std::shared_ptr<void> alive_ = std::make_shared<int>(0);  // reset first at teardown
  WebViewEvents& events_;
  std::unique_ptr<TaskWindow> tasks_;
  bool com_initialised_ = false;

  // Set by open_window.
  std::vector<std::string> scripts_;
  std::vector<std::string> bindings_;
  std::string start_url_;
  std::string local_host_;
  WindowOptions window_options_;

  WebView2Loader loader_;
  std::wstring user_data_folder_;
  ComPtr<ICoreWebView2EnvironmentOptions> environment_options_;
  ComPtr<ICoreWebView2Environment> environment_;
  RuntimeFailurePolicy failures_;
  // By name; a view whose window is gone leaves on the next turn of the
  // loop, not from inside its own window procedure.
  std::map<std::string, std::unique_ptr<View>> views_;
  View* main_ = nullptr;
  int next_view_ = 2;
  std::int64_t next_context_ = 1;

  std::optional<std::string> failure_;
};

WindowsBackend::WindowsBackend(WebViewEvents& events) : events_(events) {
  // Sizes are physical pixels of the monitor the window is on, and the web
  // view draws sharp at every scale. Before any window of the process.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  tasks_ = std::make_unique<TaskWindow>();
}

WindowsBackend::~WindowsBackend() {
  alive_.reset();
  for (auto& [view_name, view] : views_) {
    view->frames.clear();
    if (view->controller) view->controller->Close();
    view->web_view.Reset();
    view->controller.Reset();
    if (view->window) {
      SetWindowLongPtrW(view->window, GWLP_USERDATA, 0);
      DestroyWindow(view->window);
    }
  }
  views_.clear();
  environment_.Reset();
  tasks_.reset();
  if (com_initialised_) CoUninitialize();
}

void WindowsBackend::post(std::function<void()> task) { tasks_->post(std::move(task)); }

Result<int> WindowsBackend::run(std::function<Status()> on_ready) {
  // WebView2 lives in a single-threaded apartment on the thread of its loop.
  com_initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (!tasks_->created()) return make_error("cannot create the task window: " + last_system_error_text());
  post([this, on_ready = std::move(on_ready)] {
    if (Status ready = on_ready(); !ready) fail(ready.take_error().message);
  });
  MSG message{};
  int status = 0;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) {
      fail("the message loop failed: " + last_system_error_text());
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (failure_) return make_error(*failure_);
  return status;
}

void WindowsBackend::fail(std::string message) {
  if (failure_) return;
  failure_ = std::move(message);
  PostQuitMessage(1);
}

void WindowsBackend::fail(std::string what, HRESULT result) { fail(what + ": " + hresult_text(result)); }

Status WindowsBackend::open_window(const WebViewOptions& options, std::span<const std::string> scripts,
                                   std::span<const std::string> bindings) {
  auto loader = load_webview2_loader();
  if (!loader) return make_error("cannot load the WebView2 loader " + loader.error());
  scripts_.assign(scripts.begin(), scripts.end());
  bindings_.assign(bindings.begin(), bindings.end());
  start_url_ = options.start_url;
  local_host_ = options.local_host;
  window_options_ = options.window;

  main_ = &add_view(kMainView);
  if (Status created = create_window(*main_); !created) return created;

  auto folder = to_wide(options.user_data_folder);
  if (!folder) return make_error("cannot use the profile folder: " + folder.error());
  loader_ = *loader;
  user_data_folder_ = std::move(*folder);
  // The loader adds WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS and honours the
  // other WEBVIEW2_* settings itself.
  environment_options_ = make_environment_options(to_wide_lossy(options.browser_arguments));
  return create_environment();
}

Status WindowsBackend::create_environment() {
  auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      while_alive([this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        on_environment(result, environment);
        return S_OK;
      }));
  const HRESULT started = loader_.create_environment(nullptr, user_data_folder_.c_str(),
                                                     environment_options_.Get(), created.Get());
  if (FAILED(started)) return make_error("cannot create the web view environment: " + hresult_text(started));
  return {};
}

// The runtime's browser process ended, and every web view with it: the
// other windows close, the main one gets a new web view on the start page.
void WindowsBackend::restart_runtime() {
  std::vector<HWND> others;
  for (const auto& [view_name, view] : views_)
    if (view.get() != main_ && view->window) others.push_back(view->window);
  for (HWND window : others) DestroyWindow(window);
  ComPtr<ICoreWebView2Controller> controller = std::move(main_->controller);
  main_->web_view.Reset();
  main_->frames.clear();
  events_.view_closed(main_->name);
  if (controller) controller->Close();
  environment_.Reset();
  if (!main_->window) return;
  if (Status created = create_environment(); !created) fail(created.take_error().message);
}

void WindowsBackend::ask_about_hang(const std::string& view_name) {
  View* view = live_view(view_name);
  if (!view || !view->window) return failures_.closed(view_name);
  const HangAnswer answer = ask_wait_or_reload(view->window);
  failures_.answered(view_name, answer);
  // The view may have gone while the question was up.
  view = live_view(view_name);
  if (view && answer == HangAnswer::kReload) view->web_view->Reload();
}

WindowsBackend::View* WindowsBackend::find_view(const std::string& view_name) {
  auto found = views_.find(view_name);
  return found == views_.end() ? nullptr : found->second.get();
}

WindowsBackend::View& WindowsBackend::add_view(std::string view_name) {
  auto view = std::make_unique<View>(*this, view_name);
  View& added = *view;
  views_[std::move(view_name)] = std::move(view);
  return added;
}

// The first window goes where the host places it; a later one where the
// system puts a new window.
Status WindowsBackend::create_window(View& view) {
  auto window =
      create_top_level_window(window_options_, &view == main_, &WindowsBackend::window_procedure, &view);
  if (!window) return window.take_error();
  view.window = *window;
  return {};
}

LRESULT CALLBACK WindowsBackend::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_GETMINMAXINFO comes before WM_NCCREATE, while the window knows no
  // backend yet.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!view) return DefWindowProcW(window, message, wparam, lparam);
  return view->backend->on_window_message(*view, window, message, wparam, lparam);
}

LRESULT WindowsBackend::on_window_message(View& view, HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO:
      limit_window_size(window_options_, window, reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fill_client_area(view);
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (view.controller) view.controller->NotifyParentWindowPositionChanged();
      break;
    case WM_SETFOCUS:
      if (view.controller) view.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_DESTROY:
      close_view(view);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A window is gone: so is its web view, and with the last window the loop.
// The view is gone for the host before its controller closes: Close may
// run a message loop, and the view's handlers that run in it must find it
// closed. Nothing touches `view` after Close, which may have removed it.
void WindowsBackend::close_view(View& view) {
  ComPtr<ICoreWebView2Controller> controller = std::move(view.controller);
  view.web_view.Reset();
  view.frames.clear();
  SetWindowLongPtrW(view.window, GWLP_USERDATA, 0);
  view.window = nullptr;
  events_.view_closed(view.name);
  failures_.closed(view.name);
  bool open = false;
  for (const auto& [view_name, other] : views_) open = open || other->window;
  // The main view stays for the start-up's late answers, which check it.
  if (&view != main_) post([this, view_name = view.name] { views_.erase(view_name); });
  if (controller) controller->Close();
  if (!open) PostQuitMessage(0);
}

void WindowsBackend::fill_client_area(View& view) {
  if (!view.controller || !view.window) return;
  RECT bounds;
  GetClientRect(view.window, &bounds);
  view.controller->put_Bounds(bounds);
}

// A view's controller has come: it fills the window and, when the window has
// the focus, takes it, so that typing reaches the page without a click.
Status WindowsBackend::take_controller(View& view, ICoreWebView2Controller* controller) {
  view.controller = controller;
  if (const HRESULT got = view.controller->get_CoreWebView2(&view.web_view); FAILED(got) || !view.web_view)
    return make_error("cannot reach the web view: " + hresult_text(got));
  fill_client_area(view);
  if (GetFocus() == view.window) view.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return {};
}

void WindowsBackend::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  // A window closed meanwhile ends the client with 0, whatever the runtime
  // answers after it.
  if (!main_->window) return;
  if (FAILED(result) || !environment) return fail("cannot create the web view environment", result);
  environment_ = environment;
  auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      while_alive([this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        on_controller(result, controller);
        return S_OK;
      }));
  const HRESULT asked = environment_->CreateCoreWebView2Controller(main_->window, created.Get());
  if (FAILED(asked)) fail("cannot create the web view", asked);
}

void WindowsBackend::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  // The runtime fails the controller of a window that is gone: that is the
  // window closed during start-up, not a failure.
  View& view = *main_;
  if (!view.window) {
    if (SUCCEEDED(result) && controller) controller->Close();
    return;
  }
  if (FAILED(result) || !controller) return fail("cannot create the web view", result);
  if (Status taken = take_controller(view, controller); !taken) return fail(taken.take_error().message);
  // Only the main window's set-up is the start-up's: a failure after its
  // window has closed is none.
  Status ready = set_up_web_view(
      view, LocalRequests::kNow,
      [this] {
        const std::wstring start = to_wide_lossy(start_url_);
        if (const HRESULT navigated = main_->web_view->Navigate(start.c_str()); FAILED(navigated))
          fail("cannot open the start page", navigated);
      },
      [this](std::optional<std::string> why) {
        if (why && main_->window) fail(*why);
      });
  if (!ready) fail(ready.take_error().message);
}

// The page asked for a new window of the local origin: a window of ours with
// a web view set up as the first, handed to the runtime for the new page
// once its scripts are in. The request waits meanwhile (its deferral). A
// window that cannot be made opens nowhere, never in the runtime's own
// window, which nothing would serve. A page may open one only from a user's
// gesture: Chromium's pop-up blocker refuses the others on Linux.
void WindowsBackend::open_local_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  BOOL user_initiated = FALSE;
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->get_IsUserInitiated(&user_initiated)) || !user_initiated ||
      FAILED(args->GetDeferral(&deferral)) || !deferral) {
    args->put_Handled(TRUE);
    return;
  }
  auto request = std::make_shared<PendingWindow>(args, std::move(deferral));
  const std::string view_name = "window-" + std::to_string(next_view_++);
  View& view = add_view(view_name);
  if (Status created = create_window(view); !created) {
    views_.erase(view_name);
    return request->refuse();
  }
  // A window that cannot be set up is refused and goes.
  auto refuse = [this, view_name, request] {
    request->refuse();
    if (View* view = find_view(view_name)) close_window(*view);
  };
  // Hands the new view to the runtime once its scripts are in. Setting the
  // new window replaces the view's contents: what answers them, the local
  // origin's filter and handler, comes after it, or it would apply to the
  // contents replaced (the reference of NewWindowRequestedEventArgs'
  // NewWindow), and the new page would be fetched from the network.
  auto hand_over = [this, view_name, request, refuse] {
    View* view = live_view(view_name);
    if (!view) return refuse();
    if (FAILED(request->args().put_NewWindow(view->web_view.Get())) || !answer_local_requests(*view))
      return refuse();
    request->complete();
  };
  auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(while_alive(
      [this, view_name, refuse, hand_over](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        View* view = find_view(view_name);
        if (!view || !view->window) {
          // Closed while the runtime made its web view.
          if (SUCCEEDED(result) && controller) controller->Close();
          refuse();
          return S_OK;
        }
        if (FAILED(result) || !controller || !take_controller(*view, controller) ||
            !set_up_web_view(*view, LocalRequests::kAfterFirstPage, hand_over,
                             [refuse](std::optional<std::string>) { refuse(); }))
          refuse();
        return S_OK;
      }));
  if (FAILED(environment_->CreateCoreWebView2Controller(view.window, created.Get()))) refuse();
}

Status WindowsBackend::set_up_web_view(View& view, LocalRequests local, std::function<void()> then,
                                       std::function<void(std::optional<std::string>)> failed) {
  ComPtr<ICoreWebView2Settings> settings;
  if (const HRESULT got = view.web_view->get_Settings(&settings); FAILED(got))
    return make_error("cannot read the web view's settings: " + hresult_text(got));
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreDefaultScriptDialogsEnabled(TRUE);
  settings->put_IsZoomControlEnabled(window_options_.zoom_keys == ZoomKeys::kOn ? TRUE : FALSE);

  // Files dropped from outside go to the host, which takes no action on
  // them, instead of replacing the page. Runtimes without the switch keep
  // their own behaviour.
  if (window_options_.file_drops == FileDrops::kToHost) {
    ComPtr<ICoreWebView2Controller4> controller4;
    if (SUCCEEDED(view.controller.As(&controller4)) && controller4) controller4->put_AllowExternalDrop(FALSE);
  }

  if (local == LocalRequests::kNow) {
    if (Status answered = answer_local_requests(view); !answered) return answered;
  }
  handle_new_windows(view);
  follow_documents(view);
  watch_processes(view);
  add_scripts_then(view, std::move(then), std::move(failed));
  return {};
}

// Everything under the local origin is answered here: a request left
// unanswered would go on to the network, to whatever listens on the loopback
// port 80. The filter without request source kinds sees the requests of the
// top-level document and its same-origin frames only (its reference calls
// it deprecated, "does not behave as expected for iframes"): runtimes that
// have ICoreWebView2_22 get the filter that sees every frame's and worker's.
Status WindowsBackend::answer_local_requests(View& view) {
  const std::wstring filter = to_wide_lossy("http://" + local_host_ + "/*");
  ComPtr<ICoreWebView2_22> web_view22;
  HRESULT added = E_NOINTERFACE;
  if (SUCCEEDED(view.web_view.As(&web_view22)) && web_view22) {
    added = web_view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
        filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    view.serves_every_frame = SUCCEEDED(added);
  }
  if (!view.serves_every_frame)
    added =
        view.web_view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EventRegistrationToken token;
  if (SUCCEEDED(added)) {
    added = view.web_view->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            while_alive([this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
              on_resource_requested(args);
              return S_OK;
            }))
            .Get(),
        &token);
  }
  if (FAILED(added)) return make_error("cannot intercept the local origin: " + hresult_text(added));
  return {};
}

// A page's new window (window.open, a middle click, a link to a named
// target) is the runtime's own, as on every system: the host leaves it
// alone. The one exception is a window of the local origin, which no
// runtime window may show (nothing would answer its requests, and they
// would go on to the network): it gets a web view of the host's. A page
// that closes its own window (window.close() in a window it opened) closes
// a window of the host's, and with the last one the client.
void WindowsBackend::handle_new_windows(View& view) {
  EventRegistrationToken token;
  view.web_view->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          while_alive([this, view_name = view.name](
                          ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (!live_view(view_name)) return S_OK;
            LPWSTR uri = nullptr;
            if (FAILED(args->get_Uri(&uri))) return S_OK;
            if (origin_of(take_text(uri)) == "http://" + local_host_) open_local_window(args);
            return S_OK;
          }))
          .Get(),
      &token);
  view.web_view->add_WindowCloseRequested(
      make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(while_alive([this, view_name = view.name](
                                                                                  ICoreWebView2*,
                                                                                  IUnknown*) -> HRESULT {
        View* view = live_view(view_name);
        if (view && view->window && view != main_) DestroyWindow(view->window);
        return S_OK;
      })).Get(),
      &token);
}

// The documents of the web view and their calls, into its frame table
// (frame_table.h says when a context ends). The handlers find their view by
// its name: a closed window's view goes while the runtime may still hold
// them.
void WindowsBackend::follow_documents(View& view) {
  const std::string view_name = view.name;
  EventRegistrationToken token;
  // The commit of a new document, error pages included; the old document's
  // iframes are gone with it.
  view.web_view->add_ContentLoading(
      make_handler<ICoreWebView2ContentLoadingEventHandler>(
          while_alive([this, view_name](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            if (View* self = live_view(view_name)) {
              self->frames.document_committed(std::string(FrameTable::kMainFrame));
              self->frames.forget_destroyed_frames();
            }
            return S_OK;
          }))
          .Get(),
      &token);
  view.web_view->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          while_alive(
              [this, view_name](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                if (View* self = live_view(view_name))
                  on_message(*self, std::string(FrameTable::kMainFrame), args);
                return S_OK;
              }))
          .Get(),
      &token);
  // Iframes post to their own frame object; runtimes without it give iframes
  // no bridge.
  ComPtr<ICoreWebView2_4> web_view4;
  if (SUCCEEDED(view.web_view.As(&web_view4)) && web_view4) {
    web_view4->add_FrameCreated(
        make_handler<ICoreWebView2FrameCreatedEventHandler>(
            while_alive(
                [this, view_name](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
                  if (View* self = live_view(view_name)) on_frame_created(*self, args);
                  return S_OK;
                }))
            .Get(),
        &token);
  }
  view.web_view->add_NavigationCompleted(
      make_handler<ICoreWebView2NavigationCompletedEventHandler>(
          while_alive(
              [this, view_name](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
                View* self = live_view(view_name);
                if (!self) return S_OK;
                self->frames.forget_destroyed_frames();
                BOOL loaded = FALSE;
                if (SUCCEEDED(args->get_IsSuccess(&loaded)) && loaded) failures_.page_loaded(view_name);
                return S_OK;
              }))
          .Get(),
      &token);
}

// The runtime's processes: what the client does when one fails is decided
// in runtime_failure.h; the browser process's end comes to every web view.
void WindowsBackend::watch_processes(View& view) {
  EventRegistrationToken token;
  view.web_view->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler>(
          while_alive([this, view_name = view.name](ICoreWebView2*,
                                                    ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            View* view = live_view(view_name);
            COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
            if (!view || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            RuntimeFailure failure = RuntimeFailure::kHelperEnded;
            switch (kind) {
              case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
                // Once for all the web views it reports to.
                if (view != main_) return S_OK;
                failure = RuntimeFailure::kRuntimeEnded;
                break;
              case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
                failure = RuntimeFailure::kPageEnded;
                break;
              case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
                failure = RuntimeFailure::kPageUnresponsive;
                break;
              case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
                failure = RuntimeFailure::kFrameEnded;
                break;
              default:
                break;
            }
            switch (failures_.on_failure(view_name, failure)) {
              case FailureAction::kAskWaitOrReload:
                // Not from inside the runtime's event: the question runs a
                // modal loop.
                post([this, view_name] { ask_about_hang(view_name); });
                break;
              case FailureAction::kReload:
                view->web_view->Reload();
                break;
              case FailureAction::kNewWebView:
                post([this] { restart_runtime(); });
                break;
              case FailureAction::kEndClient:
                fail("the web view runtime ended unexpectedly");
                break;
              case FailureAction::kNone:
                break;
            }
            return S_OK;
          }))
          .Get(),
      &token);
}

// The scripts are added one after the other, and the web view gets its first
// page (`then`) only once the runtime has confirmed the last of them, so
// that no document of the client ever runs without them.
void WindowsBackend::add_scripts_then(View& view, std::function<void()> then,
                                      std::function<void(std::optional<std::string>)> failed) {
  auto scripts = std::make_shared<std::vector<std::wstring>>();
  for (const std::string& script : scripts_for_every_document(bindings_, scripts_))
    scripts->push_back(to_wide_lossy(script));

  // Each completion handler holds the chain; the chain holds itself only
  // weakly, so it goes with the last handler.
  auto add_next = std::make_shared<std::function<void(std::size_t)>>();
  *add_next = [this, view_name = view.name, scripts, then = std::move(then), failed = std::move(failed),
               weak_next = std::weak_ptr(add_next)](std::size_t index) {
    auto add_next = weak_next.lock();
    if (!add_next) return;
    View* view = live_view(view_name);
    if (!view) return failed(std::nullopt);
    if (index == scripts->size()) return then();
    const HRESULT asked = view->web_view->AddScriptToExecuteOnDocumentCreated(
        (*scripts)[index].c_str(),
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            while_alive([this, view_name, add_next, failed, index](HRESULT result, LPCWSTR) -> HRESULT {
              // A view closed meanwhile fails its scripts: that is its close.
              if (!live_view(view_name)) {
                failed(std::nullopt);
              } else if (FAILED(result)) {
                failed("cannot add the page scripts: " + hresult_text(result));
              } else {
                (*add_next)(index + 1);
              }
              return S_OK;
            }))
            .Get());
    if (FAILED(asked)) failed("cannot add the page scripts: " + hresult_text(asked));
  };
  (*add_next)(0);
}

// The host's answer to a request for the local origin; a bare 500 when the
// request cannot be read or the host cannot answer.
void WindowsBackend::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (!environment_) return;
  HttpReply reply;
  reply.status = 500;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (SUCCEEDED(args->get_Request(&request)) && request && SUCCEEDED(request->get_Uri(&uri))) {
    try {
      reply = events_.local_request(take_text(uri));
    } catch (const std::exception&) {
      reply = HttpReply{};
      reply.status = 500;
    }
  }
  respond_with(*environment_.Get(), *args, reply);
}

void WindowsBackend::on_frame_created(View& view, ICoreWebView2FrameCreatedEventArgs* args) {
  view.frames.forget_destroyed_frames();
  ComPtr<ICoreWebView2Frame> created;
  if (FAILED(args->get_Frame(&created)) || !created) return;
  ComPtr<ICoreWebView2Frame2> frame;
  if (FAILED(created.As(&frame)) || !frame) return;  // no messages from it
  const std::string name = view.frames.add_iframe(frame);
  EventRegistrationToken token;
  frame->add_ContentLoading(
      make_handler<ICoreWebView2FrameContentLoadingEventHandler>(
          while_alive([this, view_name = view.name, name](ICoreWebView2Frame*,
                                                          ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            if (View* self = live_view(view_name)) self->frames.document_committed(name);
            return S_OK;
          }))
          .Get(),
      &token);
  frame->add_WebMessageReceived(
      make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
          while_alive([this, view_name = view.name, name](
                          ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs* message) -> HRESULT {
            if (View* self = live_view(view_name)) on_message(*self, name, message);
            return S_OK;
          }))
          .Get(),
      &token);
}

void WindowsBackend::on_message(View& view, const std::string& frame,
                                ICoreWebView2WebMessageReceivedEventArgs* args) {
  // The runtime says which document posted: that address decides where the
  // call comes from, never anything the page wrote.
  LPWSTR source_text = nullptr;
  LPWSTR message_text = nullptr;
  if (FAILED(args->get_Source(&source_text))) return;
  std::string source = take_text(source_text);
  if (FAILED(args->get_WebMessageAsJson(&message_text))) return;
  const json message = json::parse(take_text(message_text), nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return;
  auto text = [&message](const char* name) -> const std::string* {
    auto member = message.find(name);
    return member != message.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
  };
  const std::string* binding = text("binding");
  const std::string* document = text("document");
  const std::string* payload = text("payload");
  if (!binding || !document || !payload) return;
  // A document of the local origin that the host did not serve came from
  // the network: it has none of the local origin's rights. Without the
  // filter for every frame, only the top-level document's and its
  // same-origin frames' requests reach the host.
  FrameTable::Served served = FrameTable::Served::kByHost;
  if (frame != FrameTable::kMainFrame && !view.serves_every_frame &&
      origin_of(source) == "http://" + local_host_) {
    LPWSTR top_text = nullptr;
    const std::string top =
        SUCCEEDED(view.web_view->get_Source(&top_text)) ? take_text(top_text) : std::string();
    if (origin_of(top) != origin_of(source)) served = FrameTable::Served::kElsewhere;
  }
  const std::optional<std::int64_t> context =
      view.frames.message_from(frame, std::move(source), *document, served);
  if (context) events_.binding_called(view.name, *context, *binding, *payload);
}

void WindowsBackend::deliver(const std::string& view_name, std::int64_t context, std::string_view receiver,
                             const nlohmann::json& message) {
  View* view = live_view(view_name);
  if (!view) return;
  const std::optional<FrameTable::Recipient> recipient = view->frames.recipient(context);
  if (!recipient) return;
  const json envelope = {{"document", recipient->document}, {"receiver", receiver}, {"message", message}};
  const std::wstring text = to_wide_lossy(envelope.dump());
  if (recipient->frame) {
    recipient->frame->PostWebMessageAsJson(text.c_str());
  } else {
    view->web_view->PostWebMessageAsJson(text.c_str());
  }
}

}  // namespace

std::unique_ptr<WebViewBackend> WebViewBackend::create(WebViewEvents& events) {
  return std::make_unique<WindowsBackend>(events);
}

}  // namespace zolvi::platform
