#include "platform/windows/task_window.h"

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
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zolvi::platform
