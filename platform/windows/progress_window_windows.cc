// Windows: the progress of the main window's taskbar button, through
// ITaskbarList3. Each indication has a thread of its own in a single-threaded
// COM apartment, which owns the taskbar object; the callers only record the
// figures and wake it. ProgressWindows owns those threads and joins them.
#include <windows.h>
// After windows.h.
#include <shobjidl.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/progress_window.h"
#include "platform/thread.h"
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
  bool ended = false;  // under figures.mutex: the thread has taken the progress away
};

namespace {

void show_on_taskbar(ProgressWindow::Impl& impl) {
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
      ProgressWindow::Figures& figures = impl.figures;
      std::unique_lock lock(figures.mutex);
      impl.wake.wait(lock, [&] { return figures.showing_due || figures.closed; });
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

// An indication's thread: shows it until it is closed, then says so.
void run_taskbar(const std::shared_ptr<ProgressWindow::Impl>& impl) {
  show_on_taskbar(*impl);
  std::lock_guard lock(impl->figures.mutex);
  impl->ended = true;
}

struct Indication {
  std::shared_ptr<ProgressWindow::Impl> impl;
  std::thread thread;
};

}  // namespace

struct ProgressWindows::Impl {
  std::mutex mutex;
  bool ending = false;                  // under mutex
  std::vector<Indication> indications;  // under mutex: the threads not yet joined
};

ProgressWindows::ProgressWindows() : impl_(std::make_unique<Impl>()) {}

ProgressWindows::~ProgressWindows() {
  std::vector<Indication> indications;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->ending = true;
    indications.swap(impl_->indications);
  }
  for (Indication& indication : indications) {
    {
      std::lock_guard lock(indication.impl->figures.mutex);
      indication.impl->figures.closed = true;
    }
    indication.impl->wake.notify_one();
    indication.thread.join();
  }
}

std::unique_ptr<ProgressWindow> ProgressWindows::open(const std::string&, const std::string&) {
  auto impl = std::make_shared<ProgressWindow::Impl>();
  std::vector<Indication> ended;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->ending) return std::unique_ptr<ProgressWindow>(new ProgressWindow(nullptr, nullptr));
    // The threads of indications that have ended are joined here, so that
    // they do not pile up until the end.
    for (auto it = impl_->indications.begin(); it != impl_->indications.end();) {
      bool done;
      {
        std::lock_guard figures(it->impl->figures.mutex);
        done = it->impl->ended;
      }
      if (!done) {
        ++it;
        continue;
      }
      ended.push_back(std::move(*it));
      it = impl_->indications.erase(it);
    }
    try {
      impl_->indications.push_back(Indication{impl, start_thread([impl] { run_taskbar(impl); })});
    } catch (const std::system_error&) {
      impl = nullptr;
    }
  }
  for (Indication& indication : ended) indication.thread.join();
  if (!impl) return std::unique_ptr<ProgressWindow>(new ProgressWindow(nullptr, nullptr));
  ProgressWindow::Figures* figures = &impl->figures;
  return std::unique_ptr<ProgressWindow>(new ProgressWindow(std::move(impl), figures));
}

void ProgressWindow::show_latest() { impl_->wake.notify_one(); }

void ProgressWindow::take_away() { impl_->wake.notify_one(); }

}  // namespace zolvi::platform
