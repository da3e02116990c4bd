// The Linux progress window: a small GTK 3 window that says what it
// downloads, with a progress bar and the amount under it, standing over the
// client's window as its transient. GTK is loaded only when the first window
// opens, as the runtime-missing dialog loads it, and runs on a thread of its
// own, which ProgressWindows owns: GTK is set up once per process and used
// from one thread, while the figures come from the download's thread. Every
// GTK call is made there; other threads only queue work for it.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/linux/gtk.h"
#include "platform/linux/x11_client_window.h"
#include "platform/progress_window.h"
#include "platform/thread.h"

namespace zolvi::platform {

namespace {

// GTK's thread and the work queued for it. Made when a ProgressWindows opens
// its first window, ended and joined when that ProgressWindows goes; the
// windows hold it too, so that what they queue afterwards is dropped safely.
class Desktop {
 public:
  using Work = std::function<void(const Gtk&)>;

  // The desktop with GTK's thread started, or none when there is no display
  // to show windows on, GTK cannot be loaded, or GTK was set up in this
  // process before (by another desktop, or a dialog).
  static std::shared_ptr<Desktop> start() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) return nullptr;
    const Gtk* gtk = load_gtk();
    if (!gtk) return nullptr;
    static std::atomic<bool> gtk_taken{false};
    if (gtk_taken.exchange(true)) return nullptr;
    std::shared_ptr<Desktop> desktop(new Desktop(*gtk));
    try {
      desktop->thread_ = start_thread([raw = desktop.get()] { raw->run(); });
    } catch (const std::system_error&) {
      return nullptr;
    }
    return desktop;
  }

  // Runs `work` on GTK's thread, after the work queued before it. Dropped
  // when GTK could not be set up or the desktop has ended.
  void post(Work work) {
    std::lock_guard lock(mutex_);
    if (state_ == State::kUnavailable || ending_) return;
    queue(std::move(work));
  }

  // Takes every window away, ends GTK's main loop after the work queued
  // before, and joins GTK's thread. Once; not from GTK's thread.
  void end() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      if (state_ != State::kUnavailable) {
        queue([this](const Gtk& gtk) {
          for (void* window : shown_) gtk.widget_destroy(window);
          shown_.clear();
          gtk.main_quit();
        });
      }
    }
    thread_.join();
  }

  // GTK's thread only: the windows shown and not yet taken away.
  void shown(void* window) { shown_.insert(window); }
  void taken_away(void* window) { shown_.erase(window); }

 private:
  enum class State { kStarting, kRunning, kUnavailable };

  explicit Desktop(const Gtk& gtk) : gtk_(gtk) {}

  // Under mutex_.
  void queue(Work work) {
    queue_.push_back(std::move(work));
    if (state_ == State::kRunning && !drain_queued_) {
      drain_queued_ = true;
      gtk_.idle_add(&Desktop::drain, this);
    }
  }

  void run() {
    const bool ready = gtk_.init_check(nullptr, nullptr);
    {
      std::lock_guard lock(mutex_);
      if (!ready) {
        state_ = State::kUnavailable;
        queue_.clear();
        return;
      }
      state_ = State::kRunning;
      if (!queue_.empty()) {
        drain_queued_ = true;
        gtk_.idle_add(&Desktop::drain, this);
      }
    }
    gtk_.main();
  }

  // An idle callback on GTK's thread: runs what is queued, then removes
  // itself (returns false).
  static int drain(void* self) {
    auto* desktop = static_cast<Desktop*>(self);
    std::deque<Work> work;
    {
      std::lock_guard lock(desktop->mutex_);
      work.swap(desktop->queue_);
      desktop->drain_queued_ = false;
    }
    for (Work& item : work) item(desktop->gtk_);
    return 0;
  }

  const Gtk& gtk_;
  std::thread thread_;
  std::mutex mutex_;
  State state_ = State::kStarting;  // under mutex_
  bool ending_ = false;             // under mutex_
  std::deque<Work> queue_;          // under mutex_
  bool drain_queued_ = false;       // under mutex_
  std::set<void*> shown_;           // GTK's thread only
};

// The close box hides the window; the download goes on and the window goes
// when it ends.
int on_delete(void* window, void* /*event*/, void* gtk) {
  static_cast<const Gtk*>(gtk)->widget_hide(window);
  return 1;
}

}  // namespace

struct ProgressWindow::Impl {
  std::shared_ptr<Desktop> desktop;
  Figures figures;
  // GTK's thread only.
  void* window = nullptr;
  void* bar = nullptr;
  void* amount = nullptr;
};

namespace {

// The window's width, and the border around its contents; its height is what
// its contents need.
constexpr int kWidth = 380;
constexpr int kBorder = 16;

// On an X11 display the window stands over the client's window: transient
// for it, so that a window manager keeps it above that window and may place
// it as that window's dialog, and centred on it, which is where it appears
// without a window manager. Elsewhere, and when the client's window is not
// found, it is centred on the screen. Before the window is shown: a window
// manager reads the hints when the window is mapped.
void place(const Gtk& gtk, void* window, void* contents) {
  gtk.widget_realize(window);
  void* surface = gtk.widget_get_window(window);
  std::optional<X11ClientWindow> owner;
  if (surface && gtk.type_check_instance_is_a(surface, gtk.x11_window_get_type()))
    owner = stand_over_x11_client_window(static_cast<std::uint32_t>(gtk.x11_window_get_xid(surface)));
  if (!owner) {
    gtk.window_set_position(window, kGtkWinPosCenter);
    return;
  }
  // The window's own request is not made before it is shown; its contents'
  // is, and the window adds its border around them.
  GtkRequisition natural{};
  gtk.widget_get_preferred_size(contents, nullptr, &natural);
  const int width = std::max(kWidth, natural.width + 2 * kBorder);
  const int height = natural.height + 2 * kBorder;
  gtk.window_move(window, owner->x + (owner->width - width) / 2, owner->y + (owner->height - height) / 2);
}

// The theme's own colours for labels are legible on its window background;
// the bar's text node is drawn dimmed by the default theme (about 2:1 against
// its background), so the amount is a label of its own under the bar.
void create(const Gtk& gtk, ProgressWindow::Impl& impl, const std::string& title,
            const std::string& version) {
  const std::string heading = progress_heading(title, version);
  impl.window = gtk.window_new(kGtkWindowToplevel);
  gtk.window_set_title(impl.window, heading.c_str());
  gtk.window_set_default_size(impl.window, kWidth, -1);
  gtk.window_set_resizable(impl.window, 0);
  gtk.window_set_type_hint(impl.window, kGdkWindowTypeHintDialog);
  gtk.container_set_border_width(impl.window, kBorder);
  gtk.signal_connect_data(impl.window, "delete-event", reinterpret_cast<void (*)()>(&on_delete),
                          const_cast<Gtk*>(&gtk), nullptr, 0);
  void* box = gtk.box_new(kGtkOrientationVertical, 10);
  gtk.box_pack_start(box, gtk.label_new(heading.c_str()), 0, 0, 0);
  impl.bar = gtk.progress_bar_new();
  gtk.box_pack_start(box, impl.bar, 0, 0, 0);
  impl.amount = gtk.label_new(progress_text(0, std::nullopt).c_str());
  gtk.box_pack_start(box, impl.amount, 0, 0, 0);
  gtk.container_add(impl.window, box);
  gtk.widget_show_all(box);  // so that the contents ask for their size
  place(gtk, impl.window, box);
  gtk.widget_show_all(impl.window);
  impl.desktop->shown(impl.window);
}

void show_figures(const Gtk& gtk, ProgressWindow::Impl& impl) {
  std::uint64_t received;
  std::optional<std::uint64_t> total;
  {
    std::lock_guard lock(impl.figures.mutex);
    received = impl.figures.received;
    total = impl.figures.total;
    impl.figures.showing_due = false;
  }
  if (!impl.bar) return;
  if (total && *total > 0) {
    const double share =
        received >= *total ? 1.0 : static_cast<double>(received) / static_cast<double>(*total);
    gtk.progress_bar_set_fraction(impl.bar, share);
  } else {
    gtk.progress_bar_pulse(impl.bar);
  }
  gtk.label_set_text(impl.amount, progress_text(received, total).c_str());
}

}  // namespace

struct ProgressWindows::Impl {
  std::mutex mutex;
  bool started = false;              // under mutex: the desktop was asked for
  std::shared_ptr<Desktop> desktop;  // under mutex; none when nothing can be shown
};

ProgressWindows::ProgressWindows() : impl_(std::make_unique<Impl>()) {}

ProgressWindows::~ProgressWindows() {
  std::shared_ptr<Desktop> desktop;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->started = true;  // no desktop from now on
    desktop = std::move(impl_->desktop);
  }
  if (desktop) desktop->end();
}

std::unique_ptr<ProgressWindow> ProgressWindows::open(const std::string& title, const std::string& version) {
  std::shared_ptr<Desktop> desktop;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->started) {
      impl_->started = true;
      impl_->desktop = Desktop::start();
    }
    desktop = impl_->desktop;
  }
  if (!desktop) return std::unique_ptr<ProgressWindow>(new ProgressWindow(nullptr, nullptr));
  auto impl = std::make_shared<ProgressWindow::Impl>();
  impl->desktop = desktop;
  desktop->post([impl, title, version](const Gtk& gtk) {
    // A window closed before GTK got to it is not made at all.
    bool closed;
    {
      std::lock_guard lock(impl->figures.mutex);
      closed = impl->figures.closed;
    }
    if (!closed) create(gtk, *impl, title, version);
  });
  ProgressWindow::Figures* figures = &impl->figures;
  return std::unique_ptr<ProgressWindow>(new ProgressWindow(std::move(impl), figures));
}

void ProgressWindow::show_latest() {
  impl_->desktop->post([impl = impl_](const Gtk& gtk) { show_figures(gtk, *impl); });
}

void ProgressWindow::take_away() {
  impl_->desktop->post([impl = impl_](const Gtk& gtk) {
    if (impl->window) {
      impl->desktop->taken_away(impl->window);
      gtk.widget_destroy(impl->window);
    }
    impl->window = nullptr;
    impl->bar = nullptr;
    impl->amount = nullptr;
  });
}

}  // namespace zolvi::platform
