// Windows: the progress of the main window's taskbar button, through
// ITaskbarList3. Each indication has a thread of its own in a single-threaded
// COM apartment, which owns the taskbar object; the callers only record the
// figures and wake it.
#include <windows.h>
// After windows.h.
#include <shobjidl.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/progress_window.h"
#include "platform/windows/com_apartment.h"

namespace zolvi::platform {

namespace {

// The process's visible top-level window with a taskbar button: the main
// window, whatever its class.
HWND find_main_window() {
  struct Search {
    DWORD process = GetCurrentProcessId();
    HWND found = nullptr;
  } search;
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD owner_process = 0;
        GetWindowThreadProcessId(window, &owner_process);
        if (owner_process != search->process || !IsWindowVisible(window)) return TRUE;
        if (GetWindow(window, GW_OWNER) != nullptr) return TRUE;
        if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return TRUE;
        search->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

struct ProgressWindow::Impl {
  Figures figures;
  std::condition_variable wake;
};

namespace {

void run_taskbar(std::shared_ptr<ProgressWindow::Impl> impl) {
  ComApartment com;
  ITaskbarList3* taskbar = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&taskbar)))) {
    return;
  }
  const HWND window = find_main_window();
  if (!window || FAILED(taskbar->HrInit())) {
    taskbar->Release();
    return;
  }
  taskbar->SetProgressState(window, TBPF_INDETERMINATE);
  while (true) {
    std::uint64_t received;
    std::optional<std::uint64_t> total;
    {
      ProgressWindow::Figures& figures = impl->figures;
      std::unique_lock lock(figures.mutex);
      impl->wake.wait(lock, [&] { return figures.showing_due || figures.closed; });
      if (figures.closed) break;
      figures.showing_due = false;
      received = figures.received;
      total = figures.total;
    }
    if (total && *total > 0) {
      taskbar->SetProgressState(window, TBPF_NORMAL);
      taskbar->SetProgressValue(window, received < *total ? received : *total, *total);
    } else {
      taskbar->SetProgressState(window, TBPF_INDETERMINATE);
    }
  }
  taskbar->SetProgressState(window, TBPF_NOPROGRESS);
  taskbar->Release();
}

}  // namespace

std::unique_ptr<ProgressWindow> ProgressWindow::open(const std::string&, const std::string&) {
  auto impl = std::make_shared<Impl>();
  try {
    // Detached: closing never waits for the taskbar. The thread holds the
    // state until it has taken the progress away.
    std::thread(run_taskbar, impl).detach();
  } catch (const std::system_error&) {
    return std::unique_ptr<ProgressWindow>(new ProgressWindow(nullptr, nullptr));
  }
  Figures* figures = &impl->figures;
  return std::unique_ptr<ProgressWindow>(new ProgressWindow(std::move(impl), figures));
}

bool ProgressWindow::desktop_thread_stays() { return false; }

void ProgressWindow::show_latest() { impl_->wake.notify_one(); }

void ProgressWindow::take_away() { impl_->wake.notify_one(); }

}  // namespace zolvi::platform
