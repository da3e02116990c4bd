#include "platform/windows/task_window.h"

#include <algorithm>

namespace zolvi::platform {
namespace {

constexpr wchar_t kTaskWindowClass[] = L"ZolviTasks";
constexpr UINT kRunTasks = WM_APP + 1;

}  // namespace

TaskWindow::TaskWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW tasks{};
  tasks.cbSize = sizeof tasks;
  tasks.lpfnWndProc = &TaskWindow::procedure;
  tasks.hInstance = instance;
  tasks.lpszClassName = kTaskWindowClass;
  RegisterClassExW(&tasks);
  window_ = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
}

TaskWindow::~TaskWindow() {
  if (!window_) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void TaskWindow::post(std::function<void()> task) {
  // One wake-up message stands for every task queued until it is handled;
  // when it cannot be posted, the next task tries again.
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (!wake_pending_) wake_pending_ = PostMessageW(window_, kRunTasks, 0, 0) != FALSE;
}

void TaskWindow::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  post([this, delay, task = std::move(task)]() mutable {
    const UINT_PTR id = next_timer_++;
    const UINT milliseconds = static_cast<UINT>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
    // A timer that cannot be set runs its task at once rather than never.
    if (SetTimer(window_, id, milliseconds, nullptr) == 0) return task();
    timed_.emplace(id, std::move(task));
  });
}

void TaskWindow::run_timer(UINT_PTR id) {
  KillTimer(window_, id);
  auto found = timed_.find(id);
  if (found == timed_.end()) return;
  std::function<void()> task = std::move(found->second);
  timed_.erase(found);
  task();
}

void TaskWindow::run_tasks() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
    wake_pending_ = false;
  }
  for (auto& task : tasks) task();
}

LRESULT CALLBACK TaskWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TaskWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == kRunTasks && self) {
    self->run_tasks();
    return 0;
  }
  if (message == WM_TIMER && self) {
    self->run_timer(wparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zolvi::platform
