#include "tests/windows/stand_in_runtime/recorder.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>

namespace zolvi::stand_in {

namespace {

constexpr wchar_t kWindowClass[] = L"ZolviStandInRuntime";
constexpr UINT kRunTasks = WM_APP + 7;

}  // namespace

Recorder::Recorder(Command on_command) : on_command_(std::move(on_command)), ui_thread_(GetCurrentThreadId()) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &Recorder::procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  const char* port = std::getenv("ZOLVI_STAND_IN_PORT");
  WSADATA data;
  if (!port || WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    std::fprintf(stderr, "stand-in runtime: no ZOLVI_STAND_IN_PORT\n");
    return;
  }
  socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket_ == INVALID_SOCKET ||
      connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
    std::fprintf(stderr, "stand-in runtime: cannot reach the test on port %s\n", port);
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    return;
  }
  reader_ = std::thread([this] { read_commands(); });
}

Recorder::~Recorder() {
  if (socket_ != INVALID_SOCKET) {
    shutdown(socket_, SD_BOTH);
    closesocket(socket_);
  }
  if (reader_.joinable()) reader_.detach();  // may sit in recv while the process ends
}

void Recorder::record(const nlohmann::json& line) {
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(send_mutex_);
  if (socket_ == INVALID_SOCKET) return;
  for (std::size_t sent = 0; sent < text.size();) {
    const int wrote = send(socket_, text.data() + sent, static_cast<int>(text.size() - sent), 0);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

void Recorder::fault(const std::string& text) {
  std::fprintf(stderr, "stand-in runtime: %s\n", text.c_str());
  record({{"event", "fault"}, {"text", text}});
}

bool Recorder::on_ui_thread(const char* what) {
  if (GetCurrentThreadId() == ui_thread_) return true;
  fault(std::string(what) + " called on a thread other than the web view's");
  return false;
}

void Recorder::later(std::function<void()> task) {
  {
    std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  PostMessageW(window_, kRunTasks, 0, 0);
}

void Recorder::later_after(unsigned delay_ms, std::function<void()> task) {
  const UINT_PTR id = next_timer_++;
  timers_[id] = std::move(task);
  SetTimer(window_, id, delay_ms, nullptr);
}

void Recorder::run_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(tasks_mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

LRESULT CALLBACK Recorder::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<Recorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRunTasks && self) {
    self->run_tasks();
    return 0;
  }
  if (message == WM_TIMER && self) {
    KillTimer(window, wparam);
    auto found = self->timers_.find(wparam);
    if (found == self->timers_.end()) return 0;
    auto task = std::move(found->second);
    self->timers_.erase(found);
    task();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Recorder::read_commands() {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    const int got = recv(socket_, chunk, sizeof chunk, 0);
    if (got <= 0) return;
    buffer.append(chunk, static_cast<std::size_t>(got));
    for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
      auto command = nlohmann::json::parse(buffer.substr(0, end), nullptr, false);
      buffer.erase(0, end + 1);
      if (command.is_discarded()) {
        fault("a command that is not JSON");
        continue;
      }
      later([this, command = std::move(command)] { on_command_(command); });
    }
  }
}

}  // namespace zolvi::stand_in
