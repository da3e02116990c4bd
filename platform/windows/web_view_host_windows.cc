// The web view host on Windows: a Win32 window holding a WebView2 controller.
// Requests for the local origin are answered through WebResourceRequested,
// scripts go in with AddScriptToExecuteOnDocumentCreated, and bindings travel
// as web messages (binding_shim.js). The Win32 message loop is the event loop;
// post() wakes it with a window message.
#include <windows.h>
#include <shlwapi.h>
#include <wrl.h>

#include <WebView2.h>

#include <deque>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/web_view_host.h"

using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;

namespace zolvi::platform {

FrameExtents standard_window_frame(UINT dpi);  // monitor_windows.cc
std::string packed_binding_shim();              // generated from binding_shim.js

namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"ZolviMainWindow";

std::wstring widen(std::string_view text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(const wchar_t* text) {
  if (!text) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

class WebViewHost::Impl {
 public:
  void add_init_script(std::string source) { scripts_.push_back(std::move(source)); }
  void add_binding(std::string name, BindingHandler handler) { bindings_[std::move(name)] = std::move(handler); }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(task));
    }
    PostThreadMessageW(thread_id_, kRunPosted, 0, 0);
  }

  Result<int> run(std::function<Status()> on_ready) {
    thread_id_ = GetCurrentThreadId();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    post([this, on_ready = std::move(on_ready)] {
      if (Status ready = on_ready(); !ready) {
        failure_ = ready.error();
        PostQuitMessage(1);
      }
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == kRunPosted && message.hwnd == nullptr) {
        run_posted();
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (failure_) return make_error(*failure_);
    return static_cast<int>(message.wParam);
  }

  Status open_window(WebViewOptions options) {
    options_ = std::move(options);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{sizeof window_class};
    window_class.lpfnWndProc = &Impl::window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(32512));
    window_class.lpszClassName = kWindowClass;
    RegisterClassExW(&window_class);

    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    UINT dpi = GetDpiForSystem();
    (void)monitor;
    double scale = dpi / 96.0;
    FrameExtents frame = standard_window_frame(dpi);
    int outer_width = static_cast<int>(options_.window.width * scale) + static_cast<int>(frame.left + frame.right);
    int outer_height = static_cast<int>(options_.window.height * scale) + static_cast<int>(frame.top + frame.bottom);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (options_.window.place) {
      if (auto at = options_.window.place(frame, scale)) {
        x = static_cast<int>(at->x * scale);
        y = static_cast<int>(at->y * scale);
      }
    }
    window_ = CreateWindowExW(0, kWindowClass, widen(options_.window.title).c_str(), WS_OVERLAPPEDWINDOW, x, y,
                              outer_width, outer_height, nullptr, nullptr, instance, this);
    if (!window_) return make_error("cannot create the main window (error " + std::to_string(GetLastError()) + ")");
    ShowWindow(window_, SW_SHOWNORMAL);

    auto environment_options = Microsoft::WRL::Make<CoreWebView2EnvironmentOptions>();
    std::string arguments;
    for (const std::string& argument : options_.browser_arguments) arguments += (arguments.empty() ? "" : " ") + argument;
    environment_options->put_AdditionalBrowserArguments(widen(arguments).c_str());
    HRESULT started = CreateCoreWebView2EnvironmentWithOptions(
        nullptr, widen(options_.user_data_folder).c_str(), environment_options.Get(),
        Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
              if (FAILED(result)) return fail("cannot create the web view environment", result);
              environment_ = environment;
              return environment->CreateCoreWebView2Controller(
                  window_, Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                               [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                                 if (FAILED(result)) return fail("cannot create the web view", result);
                                 return set_up(controller);
                               })
                               .Get());
            })
            .Get());
    if (FAILED(started)) return make_error("cannot create the web view environment (HRESULT " + std::to_string(started) + ")");
    return {};
  }

  void call_in_context(const ContextHandle& context, std::string_view function_declaration,
                       std::string_view json_argument) {
    auto found = contexts_.find(context.id);
    if (found == contexts_.end() || !webview_) return;
    nlohmann::json argument = nlohmann::json::parse(json_argument, nullptr, false);
    if (argument.is_discarded()) return;
    nlohmann::json message = {{"functionDeclaration", function_declaration}, {"argument", std::move(argument)}};
    found->second->PostWebMessageAsJson(widen(message.dump()).c_str());
  }

  const std::string& runtime_version() const { return version_; }

 private:
  HRESULT fail(const char* what, HRESULT result) {
    failure_ = std::string(what) + " (HRESULT " + std::to_string(result) + ")";
    PostQuitMessage(1);
    return S_OK;
  }

  HRESULT set_up(ICoreWebView2Controller* controller) {
    controller_ = controller;
    controller_->get_CoreWebView2(&webview_);
    RECT bounds;
    GetClientRect(window_, &bounds);
    controller_->put_Bounds(bounds);

    std::wstring filter = L"http://" + widen(options_.local_host) + L"/*";
    webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    webview_->add_WebResourceRequested(
        Callback<ICoreWebView2WebResourceRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
              ComPtr<ICoreWebView2WebResourceRequest> request;
              args->get_Request(&request);
              LPWSTR uri = nullptr;
              request->get_Uri(&uri);
              LocalReply reply = options_.local_content(narrow(uri));
              CoTaskMemFree(uri);
              std::wstring headers;
              for (const LocalHeader& header : reply.headers) headers += widen(header.name + ": " + header.value + "\r\n");
              ComPtr<IStream> body = SHCreateMemStream(reinterpret_cast<const BYTE*>(reply.body.data()),
                                                       static_cast<UINT>(reply.body.size()));
              ComPtr<ICoreWebView2WebResourceResponse> response;
              environment_->CreateWebResourceResponse(body.Get(), reply.status, reply.status == 200 ? L"OK" : L"Error",
                                                      headers.c_str(), &response);
              return args->put_Response(response.Get());
            })
            .Get(),
        nullptr);

    nlohmann::json names = nlohmann::json::array();
    for (const auto& [name, handler] : bindings_) names.push_back(name);
    std::string shim = packed_binding_shim();
    shim.replace(shim.find("__ZOLVI_BINDING_NAMES__"), 23, names.dump());
    webview_->AddScriptToExecuteOnDocumentCreated(widen(shim).c_str(), nullptr);
    for (const std::string& script : scripts_) webview_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr);

    // Messages from the main frame; the sender's address is the runtime's.
    webview_->add_WebMessageReceived(
        Callback<ICoreWebView2WebMessageReceivedEventHandler>(
            [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
              LPWSTR source = nullptr;
              args->get_Source(&source);
              LPWSTR json = nullptr;
              args->get_WebMessageAsJson(&json);
              deliver(sender, narrow(source), narrow(json));
              CoTaskMemFree(source);
              CoTaskMemFree(json);
              return S_OK;
            })
            .Get(),
        nullptr);
    webview_->Navigate(widen(options_.start_url).c_str());
    return S_OK;
  }

  void deliver(ICoreWebView2* sender, std::string source, std::string json) {
    nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
    if (!message.is_object() || !message["binding"].is_string() || !message["payload"].is_string()) return;
    auto binding = bindings_.find(message["binding"].get<std::string>());
    if (binding == bindings_.end()) return;
    // One context per web view document; answers go back to that web view.
    std::uint64_t id = main_context_;
    if (id == 0) {
      id = main_context_ = next_context_++;
      contexts_[id] = sender;
    }
    binding->second(BindingCall{message["payload"].get<std::string>(), ContextHandle{id}, std::move(source)});
  }

  void run_posted() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_SIZE:
        if (self && self->controller_) {
          RECT bounds;
          GetClientRect(window, &bounds);
          self->controller_->put_Bounds(bounds);
        }
        return 0;
      case WM_GETMINMAXINFO:
        if (self) {
          // 1100 by 700 logical pixels of client area at least.
          UINT dpi = GetDpiForWindow(window);
          FrameExtents frame = standard_window_frame(dpi);
          auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
          limits->ptMinTrackSize.x = static_cast<LONG>(1100 * dpi / 96 + frame.left + frame.right);
          limits->ptMinTrackSize.y = static_cast<LONG>(700 * dpi / 96 + frame.top + frame.bottom);
        }
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::vector<std::string> scripts_;
  std::map<std::string, BindingHandler, std::less<>> bindings_;
  WebViewOptions options_;
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  std::map<std::uint64_t, ComPtr<ICoreWebView2>> contexts_;
  std::uint64_t main_context_ = 0;
  std::uint64_t next_context_ = 1;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::optional<std::string> failure_;
  std::string version_;
};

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
