#include "platform/linux/x11_window_hints.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/xcb.h"
#include "platform/thread.h"

namespace zolvi::platform {

namespace {

// How long the watcher keeps trying to reach a display that turns it away,
// and the longest pause between two tries.
constexpr auto kConnectPatience = std::chrono::seconds(20);
constexpr auto kMostPause = std::chrono::milliseconds(1000);

// WM_NORMAL_HINTS is 18 cardinals; the flags come first, the minimum size
// at 5 and 6 (ICCCM 4.1.2.3).
constexpr std::size_t kSizeHintsLength = 18;
constexpr std::uint32_t kMinSizeFlag = 1u << 4;
constexpr std::size_t kMinWidthAt = 5;
constexpr std::size_t kMinHeightAt = 6;

// The icon as _NET_WM_ICON holds it: width, height, then one ARGB cardinal
// per pixel, not premultiplied.
std::vector<std::uint32_t> icon_property(const RgbaImage& icon) {
  std::vector<std::uint32_t> out;
  if (icon.width == 0 || icon.height == 0 ||
      icon.pixels.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return out;
  }
  out.reserve(2 + static_cast<std::size_t>(icon.width) * icon.height);
  out.push_back(icon.width);
  out.push_back(icon.height);
  for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
    const std::uint8_t* p = &icon.pixels[i];
    out.push_back(std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
  }
  return out;
}

}  // namespace

// The watcher thread owns the connection and everything it learns about
// windows; the main thread only hands it the measured frame, under the lock,
// and wakes it through an eventfd.
class X11WindowHints::Watcher {
 public:
  Watcher(Options options, pid_t browser, int wake)
      : options_(std::move(options)),
        browser_(browser),
        wake_(wake),
        thread_(start_thread([this] { run(); })) {}

  ~Watcher() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake();
    thread_.join();
    ::close(wake_);
  }

  void frame_measured(const MeasuredFrame& frame) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      measured_ = frame;
    }
    wake();
  }

 private:
  // The windows followed: kUndecided while its owner or type is not known
  // yet, kClients once it is a main window of the client that gets the
  // hints. Others are forgotten as soon as they are known to be others.
  enum class State { kUndecided, kClients };

  // A property's 32-bit values; none when the window or the property is not
  // there (or has another format).
  std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property,
                                                      std::uint32_t max_length = 1 << 16) {
    return window_cardinals(x_, c_, window, property, max_length);
  }

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
  }

  void run() {
    std::optional<Xcb> x = load_xcb();
    if (!x) return;
    x_ = *x;
    // An X server that resets when its last client leaves (Xvfb's default)
    // turns a connection away at once while it resets (seen while other
    // clients came and went: the whole start then went without hints). The
    // browser's windows wait in the tree meanwhile, so trying again costs
    // nothing but the wait.
    auto pause = std::chrono::milliseconds(25);
    const auto give_up = std::chrono::steady_clock::now() + kConnectPatience;
    for (;;) {
      c_ = x_.connect(nullptr, nullptr);
      if (!x_.has_error(c_)) break;
      x_.disconnect(c_);
      if (std::chrono::steady_clock::now() >= give_up || !sleep_unless_stopped(pause)) return;
      pause = std::min(pause * 2, kMostPause);
    }
    watch();
    x_.disconnect(c_);
  }

  // Waits `pause` unless woken; false when the watcher is to stop. A frame
  // measured meanwhile stays for when the display is reached.
  bool sleep_unless_stopped(std::chrono::milliseconds pause) {
    pollfd ready{wake_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(pause.count())) > 0) take_wake();
    std::lock_guard<std::mutex> lock(mutex_);
    return !stopping_;
  }

  void take_wake() {
    std::uint64_t count;
    [[maybe_unused]] ssize_t taken = ::read(wake_, &count, sizeof count);
  }

  void watch() {
    icon_ = icon_property(options_.icon);
    root_ = x_.roots(x_.get_setup(c_)).data->root;
    // Every window created on the display from now on is reported...
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    x_.change_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    const char* names[] = {"_NET_WM_PID", "_NET_WM_ICON", "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
      cookies[i] = x_.intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    xcb_atom_t* atoms[] = {&pid_atom_, &icon_atom_, &type_atom_, &normal_atom_};
    for (std::size_t i = 0; i < std::size(names); ++i) {
      xcb_intern_atom_reply_t* reply = x_.intern_atom_reply(c_, cookies[i], nullptr);
      if (!reply) return;
      *atoms[i] = reply->atom;
      std::free(reply);
    }
    // ...and those the browser made before that are in the tree: children
    // of the root, or of the frame a reparenting window manager put around
    // them.
    for (xcb_window_t top : children(root_)) {
      track(top);
      for (xcb_window_t inner : children(top)) track(inner);
    }

    for (;;) {
      std::optional<MeasuredFrame> measured;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        measured.swap(measured_);
      }
      if (measured) {
        frame_ = measured;
        for (auto& [window, state] : windows_) {
          if (state == State::kClients) apply(window);
        }
      }
      drain();
      if (x_.has_error(c_)) return;
      // Level-triggered, and only once xcb's own queue is empty: an event
      // that arrived while a reply was awaited is never left unseen.
      pollfd ready[] = {{x_.file_descriptor(c_), POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0 && errno != EINTR) return;
      if (ready[1].revents & POLLIN) take_wake();
    }
  }

  std::vector<xcb_window_t> children(xcb_window_t window) { return window_children(x_, c_, window); }

  // Starts following a window: its properties from now on, its end, and
  // what it holds already.
  void track(xcb_window_t window) {
    if (windows_.contains(window)) return;
    windows_[window] = State::kUndecided;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    x_.change_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
    // What was set before the selection took effect is read now.
    examine(window);
  }

  // Handles every event that has arrived, those queued while waiting for a
  // reply included, so that none sits unseen while the loop waits on the
  // descriptor.
  void drain() {
    x_.flush(c_);
    while (xcb_generic_event_t* event = x_.poll_for_event(c_)) {
      handle(event);
      std::free(event);
      x_.flush(c_);
    }
  }

  void handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_CREATE_NOTIFY: {
        const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        // Menus and tooltips place themselves and take no hints.
        if (created->parent != root_ || created->override_redirect) return;
        track(created->window);
        return;
      }
      case XCB_DESTROY_NOTIFY:
        windows_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        return;
      case XCB_PROPERTY_NOTIFY: {
        const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        auto found = windows_.find(changed->window);
        if (found == windows_.end()) return;
        if (found->second == State::kUndecided) {
          if (changed->atom == pid_atom_ || changed->atom == type_atom_ ||
              changed->atom == XCB_ATOM_WM_TRANSIENT_FOR) {
            examine(changed->window);
          }
          return;
        }
        if (changed->atom == icon_atom_ || changed->atom == XCB_ATOM_WM_NORMAL_HINTS ||
            changed->atom == XCB_ATOM_WM_TRANSIENT_FOR || changed->atom == type_atom_) {
          examine(changed->window);
        }
        return;
      }
      default:
        // Errors about windows that have gone, and everything else.
        return;
    }
  }

  void examine(xcb_window_t window) {
    auto found = windows_.find(window);
    if (found == windows_.end()) return;
    auto pid = cardinals(window, pid_atom_, 1);
    if (!pid || pid->empty()) return;  // not known yet
    if (static_cast<pid_t>((*pid)[0]) != browser_) return forget(window);
    auto types = cardinals(window, type_atom_, 32);
    if (!types) {
      found->second = State::kUndecided;
      return;
    }
    const bool normal = std::find(types->begin(), types->end(), normal_atom_) != types->end();
    auto owner = cardinals(window, XCB_ATOM_WM_TRANSIENT_FOR, 1);
    const bool transient = owner && !owner->empty() && (*owner)[0] != XCB_WINDOW_NONE;
    if (!normal || transient) return forget(window);
    found->second = State::kClients;
    apply(window);
  }

  // A window that is not one of the client's main windows: no more events
  // about it.
  void forget(xcb_window_t window) {
    windows_.erase(window);
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    x_.change_attributes(c_, window, XCB_CW_EVENT_MASK, &none);
  }

  // Writes the icon and the minimum size where the window holds other values.
  void apply(xcb_window_t window) {
    if (!icon_.empty() && cardinals(window, icon_atom_) != icon_) {
      x_.change_property(c_, XCB_PROP_MODE_REPLACE, window, icon_atom_, XCB_ATOM_CARDINAL, 32,
                         static_cast<std::uint32_t>(icon_.size()), icon_.data());
    }
    if (!frame_ || !options_.min_width || !options_.min_height) return;
    const std::uint32_t min_width =
        static_cast<std::uint32_t>(std::lround((*options_.min_width + frame_->width) * frame_->scale));
    const std::uint32_t min_height =
        static_cast<std::uint32_t>(std::lround((*options_.min_height + frame_->height) * frame_->scale));
    std::vector<std::uint32_t> hints =
        cardinals(window, XCB_ATOM_WM_NORMAL_HINTS, kSizeHintsLength).value_or(std::vector<std::uint32_t>{});
    hints.resize(kSizeHintsLength, 0);
    if ((hints[0] & kMinSizeFlag) && hints[kMinWidthAt] == min_width && hints[kMinHeightAt] == min_height)
      return;
    // The runtime's other hints (position, gravity) stay as it set them.
    hints[0] |= kMinSizeFlag;
    hints[kMinWidthAt] = min_width;
    hints[kMinHeightAt] = min_height;
    x_.change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                       32, static_cast<std::uint32_t>(hints.size()), hints.data());
  }

  const Options options_;
  const pid_t browser_;
  const int wake_;  // eventfd, owned

  std::mutex mutex_;
  bool stopping_ = false;                  // guarded by mutex_
  std::optional<MeasuredFrame> measured_;  // guarded by mutex_; taken by the watcher

  // The watcher thread's own.
  Xcb x_{};
  xcb_connection_t* c_ = nullptr;
  std::vector<std::uint32_t> icon_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t pid_atom_ = XCB_ATOM_NONE, icon_atom_ = XCB_ATOM_NONE, type_atom_ = XCB_ATOM_NONE,
             normal_atom_ = XCB_ATOM_NONE;
  std::optional<MeasuredFrame> frame_;
  std::map<xcb_window_t, State> windows_;

  std::thread thread_;  // last: starts once everything above is made
};

std::unique_ptr<X11WindowHints> X11WindowHints::open(Options options, pid_t browser) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return nullptr;
  return std::unique_ptr<X11WindowHints>(
      new X11WindowHints(std::make_unique<Watcher>(std::move(options), browser, wake)));
}

X11WindowHints::X11WindowHints(std::unique_ptr<Watcher> watcher) : watcher_(std::move(watcher)) {}
X11WindowHints::~X11WindowHints() = default;

void X11WindowHints::frame_measured(const MeasuredFrame& frame) { watcher_->frame_measured(frame); }

}  // namespace zolvi::platform
