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
// the new page. Each web view is a scope of its own; the client ends when the
// last of these windows closes.
//
// post() wakes the loop through a message-only window, so tasks also run
// while a modal loop (a script dialog, a window being moved) has the thread.
// clang-format off
#include <windows.h>
#include <shellscalingapi.h>
#include <shlwapi.h>
// clang-format on

#include <cmath>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/http_status.h"
#include "base/url.h"
#include "platform/system_error.h"
#include "platform/web_view_backend.h"
#include "platform/windows/binding_shim.h"
#include "platform/windows/com_handler.h"
#include "platform/windows/hresult_text.h"
#include "platform/windows/utf16.h"
#include "platform/windows/webview2.h"
#include "platform/windows/webview2_loader.h"
#include "platform/windows/window_metrics.h"

namespace zolvi::platform {

namespace {

using json = nlohmann::json;
using Microsoft::WRL::ComPtr;

constexpr wchar_t kWindowClass[] = L"ZolviWindow";
constexpr wchar_t kTaskWindowClass[] = L"ZolviTasks";
constexpr UINT kRunTasks = WM_APP + 1;
// The executable's icon group (app/windows/zolvi.rc).
constexpr WORD kIconGroup = 32512;

// Each web view is a scope: the first window's is "main", the new windows
// of the local origin are "window-2", "window-3" and so on. A web view's
// top-level document is the frame "main", iframes are "frame-1", "frame-2"
// and so on.
const std::string kMainScope = "main";
const std::string kMainFrame = "main";

// The oldest runtime this host asks the loader for: WebView2's first
// release, which has every interface the host cannot do without. Later
// interfaces (frames, drops) are asked for and used when present.
constexpr wchar_t kTargetBrowserVersion[] = L"86.0.0.0";

// A text WebView2 returned, which the caller must free.
std::string take_text(LPWSTR text) {
  if (!text) return {};
  std::string out = to_utf8(text);
  CoTaskMemFree(text);
  return out;
}

std::wstring copy_of(LPCWSTR text) { return text ? std::wstring(text) : std::wstring(); }

HRESULT give_text(const std::wstring& text, LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*value) return E_OUTOFMEMORY;
  std::wmemcpy(*value, text.c_str(), text.size() + 1);
  return S_OK;
}

// What the host asks of its environment: the browser arguments and the
// oldest runtime it accepts; language and sign-on stay WebView2's defaults.
class EnvironmentOptions final : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring arguments)
      : ComObject(&kTable), arguments_(std::move(arguments)) {}

 private:
  friend class ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions>;
  ~EnvironmentOptions() = default;

  static HRESULT STDMETHODCALLTYPE get_arguments(ICoreWebView2EnvironmentOptions* object, LPWSTR* value) {
    return give_text(self(object)->arguments_, value);
  }
  static HRESULT STDMETHODCALLTYPE put_arguments(ICoreWebView2EnvironmentOptions* object, LPCWSTR value) {
    self(object)->arguments_ = copy_of(value);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_language(ICoreWebView2EnvironmentOptions* object, LPWSTR* value) {
    return give_text(self(object)->language_, value);
  }
  static HRESULT STDMETHODCALLTYPE put_language(ICoreWebView2EnvironmentOptions* object, LPCWSTR value) {
    self(object)->language_ = copy_of(value);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_target(ICoreWebView2EnvironmentOptions* object, LPWSTR* value) {
    return give_text(self(object)->target_, value);
  }
  static HRESULT STDMETHODCALLTYPE put_target(ICoreWebView2EnvironmentOptions* object, LPCWSTR value) {
    self(object)->target_ = copy_of(value);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_sign_on(ICoreWebView2EnvironmentOptions* object, BOOL* value) {
    if (!value) return E_POINTER;
    *value = self(object)->sign_on_;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE put_sign_on(ICoreWebView2EnvironmentOptions* object, BOOL value) {
    self(object)->sign_on_ = value;
    return S_OK;
  }

  static constexpr ICoreWebView2EnvironmentOptionsVtbl kTable = {
      kUnknownSlots, &get_arguments, &put_arguments, &get_language, &put_language,
      &get_target,   &put_target,    &get_sign_on,   &put_sign_on};

  std::wstring arguments_;
  std::wstring language_;
  std::wstring target_ = kTargetBrowserVersion;
  BOOL sign_on_ = FALSE;
};

class WindowsBackend final : public WebViewBackend {
 public:
  explicit WindowsBackend(WebViewEvents& events);
  ~WindowsBackend() override;

  void post(std::function<void()> task) override;
  Result<int> run(std::function<Status()> on_ready) override;
  Status open_window(const WebViewOptions& options, std::span<const std::string> scripts,
                     std::span<const std::string> bindings) override;
  void deliver(const std::string& scope, std::int64_t context, std::string_view receiver,
               const nlohmann::json& message) override;
  // Every call comes with the address of the document that posted it, and
  // that address is reported before the call: the frames are never behind.
  void report_frames(const std::string& scope) override { events_.frames_reported(scope); }

 private:
  // A frame of a web view: the top-level document's, or an iframe's.
  struct Frame {
    ComPtr<ICoreWebView2Frame2> frame;  // null for the main frame
    std::int64_t context = 0;           // the current document's context, 0 before its first call
    std::string document;               // the name the shim drew for that document
    std::string origin;
  };

  // A window of the backend's and the web view that fills it.
  struct View {
    WindowsBackend* backend = nullptr;
    std::string scope;
    HWND window = nullptr;  // null once the window is gone
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> web_view;
    std::map<std::string, Frame> frames;
    std::map<std::int64_t, std::string> context_frames;  // context → frame id
    // Navigations of the top-level document under way: the context of the
    // document each one leaves.
    std::map<UINT64, std::int64_t> leaving;
    int next_frame = 1;
  };

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK task_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_window_message(View& view, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_tasks();

  View* find_view(const std::string& scope);
  Status create_window(View& view);
  void close_view(View& view);
  void on_environment(HRESULT result, ICoreWebView2Environment* environment);
  void on_controller(HRESULT result, ICoreWebView2Controller* controller);
  Status set_up_web_view(View& view, std::function<void()> then);
  void add_scripts_then(View& view, std::function<void()> then);
  void open_local_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HttpReply local_reply(ICoreWebView2WebResourceRequestedEventArgs* args);
  void on_frame_created(View& view, ICoreWebView2FrameCreatedEventArgs* args);
  void on_message(View& view, const std::string& frame_id, ICoreWebView2WebMessageReceivedEventArgs* args);
  void forget_destroyed_frames(View& view);
  void retire_context(View& view, const std::string& frame_id);
  void fill_client_area(View& view);
  void fail(std::string what, HRESULT result);
  void fail(std::string message);

  WebViewEvents& events_;
  DWORD thread_id_ = 0;
  HWND task_window_ = nullptr;
  bool com_initialised_ = false;

  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;  // a kRunTasks message is on its way

  // Set by open_window.
  std::vector<std::string> scripts_;
  std::vector<std::string> bindings_;
  std::string start_url_;
  std::string local_host_;
  WindowOptions window_options_;

  ComPtr<ICoreWebView2Environment> environment_;
  // By scope; a view whose window is gone leaves on the next turn of the
  // loop, not from inside its own window procedure.
  std::map<std::string, std::unique_ptr<View>> views_;
  View* main_ = nullptr;
  int next_view_ = 2;
  std::int64_t next_context_ = 1;

  std::optional<std::string> failure_;
};

WindowsBackend::WindowsBackend(WebViewEvents& events) : events_(events), thread_id_(GetCurrentThreadId()) {
  // Sizes are physical pixels of the monitor the window is on, and the web
  // view draws sharp at every scale. Before any window of the process.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW tasks{};
  tasks.cbSize = sizeof tasks;
  tasks.lpfnWndProc = &WindowsBackend::task_procedure;
  tasks.hInstance = instance;
  tasks.lpszClassName = kTaskWindowClass;
  RegisterClassExW(&tasks);
  task_window_ =
      CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
}

WindowsBackend::~WindowsBackend() {
  for (auto& [scope, view] : views_) {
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
  if (task_window_) {
    SetWindowLongPtrW(task_window_, GWLP_USERDATA, 0);
    DestroyWindow(task_window_);
  }
  if (com_initialised_) CoUninitialize();
}

void WindowsBackend::post(std::function<void()> task) {
  // One wake-up message stands for every task queued until it is handled;
  // when it cannot be posted, the next task tries again.
  std::lock_guard lock(tasks_mutex_);
  tasks_.push_back(std::move(task));
  if (!wake_pending_) wake_pending_ = PostMessageW(task_window_, kRunTasks, 0, 0) != FALSE;
}

void WindowsBackend::run_tasks() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(tasks_mutex_);
    tasks.swap(tasks_);
    wake_pending_ = false;
  }
  for (auto& task : tasks) task();
}

Result<int> WindowsBackend::run(std::function<Status()> on_ready) {
  // WebView2 lives in a single-threaded apartment on the thread of its loop.
  com_initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (!task_window_) return make_error("cannot create the task window: " + last_system_error_text());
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

  auto main = std::make_unique<View>();
  main->backend = this;
  main->scope = kMainScope;
  main_ = main.get();
  views_[kMainScope] = std::move(main);
  if (Status created = create_window(*main_); !created) return created;

  auto folder = to_wide(options.user_data_folder);
  if (!folder) return make_error("cannot use the profile folder: " + folder.error());
  // The loader adds WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS and honours the
  // other WEBVIEW2_* settings itself.
  auto environment_options = make_com_object<EnvironmentOptions>(to_wide_lossy(options.browser_arguments));
  auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        on_environment(result, environment);
        return S_OK;
      });
  const HRESULT started =
      loader->create_environment(nullptr, folder->c_str(), environment_options.Get(), created.Get());
  if (FAILED(started)) return make_error("cannot create the web view environment: " + hresult_text(started));
  return {};
}

WindowsBackend::View* WindowsBackend::find_view(const std::string& scope) {
  auto found = views_.find(scope);
  return found == views_.end() ? nullptr : found->second.get();
}

// The first window goes where the host places it; a later one where the
// system puts a new window.
Status WindowsBackend::create_window(View& view) {
  const WindowOptions& window = window_options_;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &WindowsBackend::window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                                     LR_DEFAULTCOLOR | LR_SHARED));
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(kIconGroup), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);

  // The window opens on the primary monitor, at its scale.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  UINT dpi = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi, &dpi_y))) dpi = GetDpiForSystem();
  const double scale = dpi / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
  const FrameExtents frame = standard_window_frame(dpi);
  const double width = std::max(window.width, window.min_width.value_or(0));
  const double height = std::max(window.height, window.min_height.value_or(0));
  const int outer_width = static_cast<int>(std::lround(width * scale) + frame.left + frame.right);
  const int outer_height = static_cast<int>(std::lround(height * scale) + frame.top + frame.bottom);
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (window.place && &view == main_) {
    if (std::optional<LogicalPoint> at = window.place(frame, scale)) {
      x = static_cast<int>(std::lround(at->x * scale));
      y = static_cast<int>(std::lround(at->y * scale));
    }
  }

  auto title = to_wide(window.title);
  if (!title) return make_error("cannot use the window title: " + title.error());
  view.window = CreateWindowExW(0, kWindowClass, title->c_str(), WS_OVERLAPPEDWINDOW, x, y, outer_width,
                                outer_height, nullptr, nullptr, instance, &view);
  if (!view.window) return make_error("cannot create the main window: " + last_system_error_text());
  ShowWindow(view.window, SW_SHOWNORMAL);
  UpdateWindow(view.window);
  return {};
}

LRESULT CALLBACK WindowsBackend::task_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WindowsBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRunTasks && self) {
    self->run_tasks();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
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
    case WM_GETMINMAXINFO: {
      // The smallest client area, in logical pixels, at the window's scale.
      const UINT dpi = GetDpiForWindow(window);
      const FrameExtents frame = standard_window_frame(dpi);
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const double scale = dpi / static_cast<double>(USER_DEFAULT_SCREEN_DPI);
      if (window_options_.min_width) {
        limits->ptMinTrackSize.x =
            static_cast<LONG>(std::lround(*window_options_.min_width * scale) + frame.left + frame.right);
      }
      if (window_options_.min_height) {
        limits->ptMinTrackSize.y =
            static_cast<LONG>(std::lround(*window_options_.min_height * scale) + frame.top + frame.bottom);
      }
      return 0;
    }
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
void WindowsBackend::close_view(View& view) {
  view.frames.clear();
  view.context_frames.clear();
  if (view.controller) view.controller->Close();
  view.web_view.Reset();
  view.controller.Reset();
  SetWindowLongPtrW(view.window, GWLP_USERDATA, 0);
  view.window = nullptr;
  events_.scope_closed(view.scope);
  bool open = false;
  for (const auto& [scope, other] : views_) open = open || other->window;
  if (!open) PostQuitMessage(0);
  // The main view stays for the start-up's late answers, which check it.
  if (&view != main_) post([this, scope = view.scope] { views_.erase(scope); });
}

void WindowsBackend::fill_client_area(View& view) {
  if (!view.controller || !view.window) return;
  RECT bounds;
  GetClientRect(view.window, &bounds);
  view.controller->put_Bounds(bounds);
}

void WindowsBackend::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  // A window closed meanwhile ends the client with 0, whatever the runtime
  // answers after it.
  if (!main_->window) return;
  if (FAILED(result) || !environment) return fail("cannot create the web view environment", result);
  environment_ = environment;
  auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        on_controller(result, controller);
        return S_OK;
      });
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
  view.controller = controller;
  if (const HRESULT got = view.controller->get_CoreWebView2(&view.web_view); FAILED(got) || !view.web_view)
    return fail("cannot reach the web view", got);
  fill_client_area(view);
  // The window took the focus when it opened, before the web view existed:
  // hand it on, so that typing reaches the page without a click.
  if (GetFocus() == view.window) view.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  Status ready = set_up_web_view(view, [this] {
    const std::wstring start = to_wide_lossy(start_url_);
    if (const HRESULT navigated = main_->web_view->Navigate(start.c_str()); FAILED(navigated))
      fail("cannot open the start page", navigated);
  });
  if (!ready) fail(ready.take_error().message);
}

// The page asked for a new window of the local origin: a window of ours with
// a web view set up as the first, handed to the runtime for the new page
// once its scripts are in. The request waits meanwhile (its deferral). A
// window that cannot be made opens nowhere, never in the runtime's own
// window, which nothing would serve.
void WindowsBackend::open_local_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request(args);
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(&deferral)) || !deferral) {
    args->put_Handled(TRUE);
    return;
  }
  auto refuse = [request, deferral] {
    request->put_Handled(TRUE);
    deferral->Complete();
  };
  auto made = std::make_unique<View>();
  made->backend = this;
  made->scope = "window-" + std::to_string(next_view_++);
  const std::string scope = made->scope;
  View& view = *made;
  views_[scope] = std::move(made);
  if (Status created = create_window(view); !created) {
    views_.erase(scope);
    return refuse();
  }
  auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this, scope, request, deferral, refuse](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        View* view = find_view(scope);
        if (!view || !view->window) {
          // Closed while the runtime made its web view.
          if (SUCCEEDED(result) && controller) controller->Close();
          refuse();
          return S_OK;
        }
        if (FAILED(result) || !controller) {
          refuse();
          DestroyWindow(view->window);
          return S_OK;
        }
        view->controller = controller;
        if (FAILED(view->controller->get_CoreWebView2(&view->web_view)) || !view->web_view) {
          refuse();
          DestroyWindow(view->window);
          return S_OK;
        }
        fill_client_area(*view);
        if (GetFocus() == view->window) view->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        Status ready = set_up_web_view(*view, [this, scope, request, deferral, refuse] {
          View* view = find_view(scope);
          if (!view || !view->web_view || FAILED(request->put_NewWindow(view->web_view.Get()))) {
            refuse();
            return;
          }
          deferral->Complete();
        });
        if (!ready) {
          refuse();
          DestroyWindow(view->window);
        }
        return S_OK;
      });
  if (FAILED(environment_->CreateCoreWebView2Controller(view.window, created.Get()))) {
    refuse();
    DestroyWindow(view.window);
  }
}

Status WindowsBackend::set_up_web_view(View& view, std::function<void()> then) {
  ICoreWebView2* web_view = view.web_view.Get();
  auto check = [](const char* what, HRESULT result) -> Status {
    if (FAILED(result)) return make_error(std::string(what) + ": " + hresult_text(result));
    return {};
  };

  ComPtr<ICoreWebView2Settings> settings;
  if (Status got = check("cannot read the web view's settings", web_view->get_Settings(&settings)); !got)
    return got;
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

  // Everything under the local origin is answered here.
  const std::wstring filter = to_wide_lossy("http://" + local_host_ + "/*");
  if (Status added = check(
          "cannot intercept the local origin",
          web_view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
      !added)
    return added;
  EventRegistrationToken token;
  if (Status added =
          check("cannot intercept the local origin",
                web_view->add_WebResourceRequested(
                    make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                          on_resource_requested(args);
                          return S_OK;
                        })
                        .Get(),
                    &token));
      !added)
    return added;

  // A page's new window (window.open, a middle click, a link to a named
  // target) is the runtime's own, as on every system: the host leaves it
  // alone. The one exception is a window of the local origin, which no
  // runtime window may show (nothing would answer its requests, and they
  // would go on to the network): it gets a web view of the host's.
  web_view->add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            LPWSTR uri = nullptr;
            if (FAILED(args->get_Uri(&uri))) return S_OK;
            if (origin_of(take_text(uri)) == "http://" + local_host_) open_local_window(args);
            return S_OK;
          })
          .Get(),
      &token);
  // A page that closes its own window (window.close() in a window it
  // opened): a window of the host's closes, and with the last one the client.
  const std::string scope = view.scope;
  web_view->add_WindowCloseRequested(
      make_handler<ICoreWebView2WindowCloseRequestedEventHandler>([this, scope](ICoreWebView2*, IUnknown*) -> HRESULT {
        View* view = find_view(scope);
        if (view && view->window && view != main_) DestroyWindow(view->window);
        return S_OK;
      }).Get(),
      &token);

  // Answers for a document must never reach the one that replaces it, and
  // a document that stays (the navigation was a download, a 204, or was
  // cancelled) keeps its answers: the top-level document's context ends
  // when a navigation away from it completes with a new document, or when
  // the new document first calls (on_message), whichever comes first.
  // The handlers find their view by its scope: a closed window's view goes
  // while the runtime may still hold them.
  web_view->add_NavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          [this, scope](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            View* self = find_view(scope);
            UINT64 id = 0;
            if (self && SUCCEEDED(args->get_NavigationId(&id)))
              self->leaving[id] = self->frames[kMainFrame].context;
            return S_OK;
          })
          .Get(),
      &token);

  view.frames[kMainFrame] = Frame{};
  web_view->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          [this, scope](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            if (View* self = find_view(scope)) on_message(*self, kMainFrame, args);
            return S_OK;
          })
          .Get(),
      &token);
  // Iframes post to their own frame object; runtimes without it give iframes
  // no bridge.
  ComPtr<ICoreWebView2_4> web_view4;
  if (SUCCEEDED(view.web_view.As(&web_view4)) && web_view4) {
    web_view4->add_FrameCreated(
        make_handler<ICoreWebView2FrameCreatedEventHandler>([this, scope](ICoreWebView2*,
                                                                          ICoreWebView2FrameCreatedEventArgs* args)
                                                                -> HRESULT {
          if (View* self = find_view(scope)) on_frame_created(*self, args);
          return S_OK;
        }).Get(),
        &token);
  }
  web_view->add_NavigationCompleted(
      make_handler<ICoreWebView2NavigationCompletedEventHandler>(
          [this, scope](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
            View* self = find_view(scope);
            if (!self) return S_OK;
            UINT64 id = 0;
            BOOL replaced = FALSE;
            if (SUCCEEDED(args->get_NavigationId(&id)) && SUCCEEDED(args->get_IsSuccess(&replaced))) {
              auto left = self->leaving.find(id);
              if (left != self->leaving.end()) {
                if (replaced && left->second != 0 && self->frames[kMainFrame].context == left->second)
                  retire_context(*self, kMainFrame);
                self->leaving.erase(left);
              }
            }
            forget_destroyed_frames(*self);
            return S_OK;
          })
          .Get(),
      &token);
  // The runtime's own processes: without its browser process the web view is
  // gone for good.
  web_view->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler>([this](ICoreWebView2*,
                                                                  ICoreWebView2ProcessFailedEventArgs* args)
                                                               -> HRESULT {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
        args->get_ProcessFailedKind(&kind);
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
          fail("the web view runtime ended unexpectedly");
        return S_OK;
      }).Get(),
      &token);

  add_scripts_then(view, std::move(then));
  return {};
}

// The scripts are added one after the other, and the web view gets its first
// page (`then`) only once the runtime has confirmed the last of them, so
// that no document of the client ever runs without them.
void WindowsBackend::add_scripts_then(View& view, std::function<void()> then) {
  auto scripts = std::make_shared<std::vector<std::wstring>>();
  for (const std::string& script : scripts_for_every_document(bindings_, scripts_))
    scripts->push_back(to_wide_lossy(script));

  // Each completion handler holds the chain; the chain holds itself only
  // weakly, so it goes with the last handler.
  auto add_next = std::make_shared<std::function<void(std::size_t)>>();
  *add_next = [this, scope = view.scope, scripts, then = std::move(then),
               weak_next = std::weak_ptr(add_next)](std::size_t index) {
    auto add_next = weak_next.lock();
    View* view = find_view(scope);
    if (!view || !view->web_view || !add_next) return;
    if (index == scripts->size()) return then();
    const HRESULT asked = view->web_view->AddScriptToExecuteOnDocumentCreated(
        (*scripts)[index].c_str(),
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [this, add_next, index](HRESULT result, LPCWSTR) -> HRESULT {
              if (FAILED(result)) {
                fail("cannot add the page scripts", result);
              } else {
                (*add_next)(index + 1);
              }
              return S_OK;
            })
            .Get());
    if (FAILED(asked)) fail("cannot add the page scripts", asked);
  };
  (*add_next)(0);
}

// The host's answer to a request for the local origin; a bare 500 when the
// request cannot be read or the host cannot answer.
HttpReply WindowsBackend::local_reply(ICoreWebView2WebResourceRequestedEventArgs* args) {
  HttpReply failed;
  failed.status = 500;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(&request)) || !request || FAILED(request->get_Uri(&uri))) return failed;
  try {
    return events_.local_request(take_text(uri));
  } catch (const std::exception&) {
    return failed;
  }
}

// Every request under the local origin gets an answer from here: one left
// unanswered would go on to the network, to whatever listens on the loopback
// port 80.
void WindowsBackend::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (!environment_) return;
  const HttpReply reply = local_reply(args);

  std::string headers;
  for (const HttpHeader& header : reply.headers) {
    if (!headers.empty()) headers += "\r\n";
    headers += header.name + ": " + header.value;
  }
  // SHCreateMemStream copies the bytes; the response takes its own reference
  // to the stream, ours goes at the end.
  IStream* body = SHCreateMemStream(reinterpret_cast<const BYTE*>(reply.body.data()),
                                    static_cast<UINT>(reply.body.size()));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const std::wstring wide_headers = to_wide_lossy(headers);
  const std::wstring reason = to_wide_lossy(status_reason_phrase(reply.status));
  if (!body || FAILED(environment_->CreateWebResourceResponse(body, reply.status, reason.c_str(),
                                                              wide_headers.c_str(), &response))) {
    // Out of memory for the body: an empty error answer still keeps the
    // request off the network.
    response.Reset();
    environment_->CreateWebResourceResponse(nullptr, 500, L"Internal Server Error", L"", &response);
  }
  if (response) args->put_Response(response.Get());
  if (body) body->Release();
}

void WindowsBackend::on_frame_created(View& view, ICoreWebView2FrameCreatedEventArgs* args) {
  forget_destroyed_frames(view);
  ComPtr<ICoreWebView2Frame> created;
  if (FAILED(args->get_Frame(&created)) || !created) return;
  Frame frame;
  if (FAILED(created.As(&frame.frame)) || !frame.frame) return;  // no messages from it
  const std::string id = "frame-" + std::to_string(view.next_frame++);
  EventRegistrationToken token;
  frame.frame->add_WebMessageReceived(
      make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
          [this, scope = view.scope, id](ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs* message)
              -> HRESULT {
            if (View* self = find_view(scope)) on_message(*self, id, message);
            return S_OK;
          })
          .Get(),
      &token);
  view.frames[id] = std::move(frame);
}

// The frame's current document is gone or going: its context ends.
void WindowsBackend::retire_context(View& view, const std::string& frame_id) {
  auto found = view.frames.find(frame_id);
  if (found == view.frames.end() || found->second.context == 0) return;
  view.context_frames.erase(found->second.context);
  events_.context_destroyed(view.scope, found->second.context);
  found->second.context = 0;
}

// Iframes that are gone: their contexts and addresses go with them.
void WindowsBackend::forget_destroyed_frames(View& view) {
  for (auto it = view.frames.begin(); it != view.frames.end();) {
    BOOL destroyed = FALSE;
    if (!it->second.frame || FAILED(it->second.frame->IsDestroyed(&destroyed)) || !destroyed) {
      ++it;
      continue;
    }
    retire_context(view, it->first);
    events_.frame_address(view.scope, it->first, {});
    it = view.frames.erase(it);
  }
}

void WindowsBackend::on_message(View& view, const std::string& frame_id,
                                ICoreWebView2WebMessageReceivedEventArgs* args) {
  auto found = view.frames.find(frame_id);
  if (found == view.frames.end()) return;
  Frame& frame = found->second;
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

  // A document the frame did not show before: a new context, and the last
  // one's is gone.
  std::string origin = origin_of(source);
  if (frame.context == 0 || frame.document != *document || frame.origin != origin) {
    retire_context(view, frame_id);
    frame.context = next_context_++;
    frame.document = *document;
    frame.origin = origin;
    view.context_frames[frame.context] = frame_id;
    events_.context_created(view.scope, frame.context, frame_id, std::move(origin));
  }
  events_.frame_address(view.scope, frame_id, std::move(source));
  events_.binding_called(view.scope, frame.context, *binding, *payload);
}

void WindowsBackend::deliver(const std::string& scope, std::int64_t context, std::string_view receiver,
                             const nlohmann::json& message) {
  View* view = find_view(scope);
  if (!view || !view->web_view) return;
  auto frame_id = view->context_frames.find(context);
  if (frame_id == view->context_frames.end()) return;
  auto found = view->frames.find(frame_id->second);
  if (found == view->frames.end() || found->second.context != context) return;
  const Frame& frame = found->second;
  const json envelope = {{"document", frame.document}, {"receiver", receiver}, {"message", message}};
  const std::wstring text = to_wide_lossy(envelope.dump());
  if (frame.frame) {
    frame.frame->PostWebMessageAsJson(text.c_str());
  } else {
    view->web_view->PostWebMessageAsJson(text.c_str());
  }
}

}  // namespace

std::unique_ptr<WebViewBackend> WebViewBackend::create(WebViewEvents& events) {
  return std::make_unique<WindowsBackend>(events);
}

}  // namespace zolvi::platform
