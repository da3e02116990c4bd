// The Linux progress window: a small GTK 3 window with the release's version
// and a progress bar. GTK is loaded only when the first window opens, as the
// runtime-missing dialog loads it, and runs on a thread of its own: GTK is
// set up once per process and used from one thread, while the figures come
// from the download's thread. Every GTK call is made there; other threads
// only queue work for it.

#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/linux/library_symbol.h"
#include "platform/progress_window.h"

namespace zolvi::platform {

namespace {

// GTK 3's values of the enumerations used.
constexpr int kGtkWindowToplevel = 0;
constexpr int kGtkWinPosCenter = 1;
constexpr int kGtkOrientationVertical = 1;
constexpr int kGdkWindowTypeHintDialog = 1;

struct Gtk {
  int (*init_check)(int*, char***);
  void* (*window_new)(int);
  void (*window_set_title)(void*, const char*);
  void (*window_set_default_size)(void*, int, int);
  void (*window_set_resizable)(void*, int);
  void (*window_set_position)(void*, int);
  void (*window_set_type_hint)(void*, int);
  void (*container_set_border_width)(void*, unsigned);
  void (*container_add)(void*, void*);
  void* (*box_new)(int, int);
  void (*box_pack_start)(void*, void*, int, int, unsigned);
  void* (*label_new)(const char*);
  void* (*progress_bar_new)();
  void (*progress_bar_set_fraction)(void*, double);
  void (*progress_bar_set_text)(void*, const char*);
  void (*progress_bar_set_show_text)(void*, int);
  void (*progress_bar_pulse)(void*);
  void (*widget_show_all)(void*);
  void (*widget_hide)(void*);
  void (*widget_destroy)(void*);
  void (*main)();
  unsigned (*idle_add)(int (*)(void*), void*);
  unsigned long (*signal_connect_data)(void*, const char*, void (*)(), void*, void*, int);
};

bool load_gtk(Gtk& gtk) {
  void* library = open_library("libgtk-3.so.0");
  return load_symbol(library, "gtk_init_check", gtk.init_check) &&
         load_symbol(library, "gtk_window_new", gtk.window_new) &&
         load_symbol(library, "gtk_window_set_title", gtk.window_set_title) &&
         load_symbol(library, "gtk_window_set_default_size", gtk.window_set_default_size) &&
         load_symbol(library, "gtk_window_set_resizable", gtk.window_set_resizable) &&
         load_symbol(library, "gtk_window_set_position", gtk.window_set_position) &&
         load_symbol(library, "gtk_window_set_type_hint", gtk.window_set_type_hint) &&
         load_symbol(library, "gtk_container_set_border_width", gtk.container_set_border_width) &&
         load_symbol(library, "gtk_container_add", gtk.container_add) &&
         load_symbol(library, "gtk_box_new", gtk.box_new) &&
         load_symbol(library, "gtk_box_pack_start", gtk.box_pack_start) &&
         load_symbol(library, "gtk_label_new", gtk.label_new) &&
         load_symbol(library, "gtk_progress_bar_new", gtk.progress_bar_new) &&
         load_symbol(library, "gtk_progress_bar_set_fraction", gtk.progress_bar_set_fraction) &&
         load_symbol(library, "gtk_progress_bar_set_text", gtk.progress_bar_set_text) &&
         load_symbol(library, "gtk_progress_bar_set_show_text", gtk.progress_bar_set_show_text) &&
         load_symbol(library, "gtk_progress_bar_pulse", gtk.progress_bar_pulse) &&
         load_symbol(library, "gtk_widget_show_all", gtk.widget_show_all) &&
         load_symbol(library, "gtk_widget_hide", gtk.widget_hide) &&
         load_symbol(library, "gtk_widget_destroy", gtk.widget_destroy) &&
         load_symbol(library, "gtk_main", gtk.main) && load_symbol(library, "g_idle_add", gtk.idle_add) &&
         load_symbol(library, "g_signal_connect_data", gtk.signal_connect_data);
}

// GTK's thread and the work queued for it. Made when the first window opens
// and kept for the rest of the process (never destroyed, so that no exit
// handler races the thread): GTK cannot be set up a second time.
class Desktop {
 public:
  using Work = std::function<void(const Gtk&)>;

  // The desktop, or none when there is no display to show windows on or GTK
  // cannot be loaded. The first call with a display starts the thread.
  static Desktop* get() {
    static Desktop* desktop = start();
    return desktop;
  }

  // Runs `work` on GTK's thread, after the work queued before it. Dropped
  // when GTK could not be set up.
  void post(Work work) {
    std::lock_guard lock(mutex_);
    if (state_ == State::kUnavailable) return;
    queue_.push_back(std::move(work));
    if (state_ == State::kRunning && !drain_queued_) {
      drain_queued_ = true;
      gtk_.idle_add(&Desktop::drain, this);
    }
  }

 private:
  enum class State { kStarting, kRunning, kUnavailable };

  static Desktop* start() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) return nullptr;
    auto* desktop = new Desktop;
    if (!load_gtk(desktop->gtk_)) {
      delete desktop;
      return nullptr;
    }
    std::thread([desktop] { desktop->run(); }).detach();
    return desktop;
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

  Gtk gtk_{};
  std::mutex mutex_;
  State state_ = State::kStarting;
  std::deque<Work> queue_;
  bool drain_queued_ = false;
};

// The close box hides the window; the download goes on and the window goes
// when it ends.
int on_delete(void* window, void* /*event*/, void* gtk) {
  static_cast<const Gtk*>(gtk)->widget_hide(window);
  return 1;
}

}  // namespace

struct ProgressWindow::Impl {
  Desktop* desktop;
  std::mutex mutex;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  bool update_queued = false;
  bool closed = false;
  // GTK's thread only.
  void* window = nullptr;
  void* bar = nullptr;
};

namespace {

void create(const Gtk& gtk, ProgressWindow::Impl& impl, const std::string& title,
            const std::string& version) {
  const std::string heading = title + " v" + version;
  impl.window = gtk.window_new(kGtkWindowToplevel);
  gtk.window_set_title(impl.window, heading.c_str());
  gtk.window_set_default_size(impl.window, 380, -1);
  gtk.window_set_resizable(impl.window, 0);
  gtk.window_set_position(impl.window, kGtkWinPosCenter);
  gtk.window_set_type_hint(impl.window, kGdkWindowTypeHintDialog);
  gtk.container_set_border_width(impl.window, 16);
  gtk.signal_connect_data(impl.window, "delete-event", reinterpret_cast<void (*)()>(&on_delete),
                          const_cast<Gtk*>(&gtk), nullptr, 0);
  void* box = gtk.box_new(kGtkOrientationVertical, 10);
  gtk.box_pack_start(box, gtk.label_new(heading.c_str()), 0, 0, 0);
  impl.bar = gtk.progress_bar_new();
  gtk.progress_bar_set_show_text(impl.bar, 1);
  gtk.progress_bar_set_text(impl.bar, progress_text(0, std::nullopt).c_str());
  gtk.box_pack_start(box, impl.bar, 0, 0, 0);
  gtk.container_add(impl.window, box);
  gtk.widget_show_all(impl.window);
}

void show_figures(const Gtk& gtk, ProgressWindow::Impl& impl) {
  std::uint64_t received;
  std::optional<std::uint64_t> total;
  {
    std::lock_guard lock(impl.mutex);
    received = impl.received;
    total = impl.total;
    impl.update_queued = false;
  }
  if (!impl.bar) return;
  if (total && *total > 0) {
    const double share =
        received >= *total ? 1.0 : static_cast<double>(received) / static_cast<double>(*total);
    gtk.progress_bar_set_fraction(impl.bar, share);
  } else {
    gtk.progress_bar_pulse(impl.bar);
  }
  gtk.progress_bar_set_text(impl.bar, progress_text(received, total).c_str());
}

}  // namespace

std::unique_ptr<ProgressWindow> ProgressWindow::open(const std::string& title, const std::string& version) {
  Desktop* desktop = Desktop::get();
  if (!desktop) return std::unique_ptr<ProgressWindow>(new ProgressWindow(nullptr));
  auto impl = std::make_shared<Impl>();
  impl->desktop = desktop;
  desktop->post([impl, title, version](const Gtk& gtk) {
    // A window closed before GTK got to it is not made at all.
    bool closed;
    {
      std::lock_guard lock(impl->mutex);
      closed = impl->closed;
    }
    if (!closed) create(gtk, *impl, title, version);
  });
  return std::unique_ptr<ProgressWindow>(new ProgressWindow(std::move(impl)));
}

ProgressWindow::~ProgressWindow() { close(); }

void ProgressWindow::set(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->closed) return;
    impl_->received = received;
    impl_->total = total;
    if (impl_->update_queued) return;
    impl_->update_queued = true;
  }
  impl_->desktop->post([impl = impl_](const Gtk& gtk) { show_figures(gtk, *impl); });
}

void ProgressWindow::close() {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->closed) return;
    impl_->closed = true;
  }
  impl_->desktop->post([impl = impl_](const Gtk& gtk) {
    if (impl->window) gtk.widget_destroy(impl->window);
    impl->window = nullptr;
    impl->bar = nullptr;
  });
}

}  // namespace zolvi::platform
