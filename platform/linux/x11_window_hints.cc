#include "platform/linux/x11_window_hints.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <asio/posix/stream_descriptor.hpp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/linux/library_symbol.h"

namespace zolvi::platform {

namespace {

// The functions of libxcb used here. xcb rather than Xlib: a request about a
// window that has just gone answers with an error value instead of calling
// the process-wide Xlib error handler, which would end the client.
struct Xcb {
  xcb_connection_t* (*connect)(const char*, int*);
  void (*disconnect)(xcb_connection_t*);
  int (*has_error)(xcb_connection_t*);
  int (*file_descriptor)(xcb_connection_t*);
  const xcb_setup_t* (*get_setup)(xcb_connection_t*);
  xcb_screen_iterator_t (*roots)(const xcb_setup_t*);
  xcb_intern_atom_cookie_t (*intern_atom)(xcb_connection_t*, std::uint8_t, std::uint16_t, const char*);
  xcb_intern_atom_reply_t* (*intern_atom_reply)(xcb_connection_t*, xcb_intern_atom_cookie_t,
                                                xcb_generic_error_t**);
  xcb_void_cookie_t (*change_attributes)(xcb_connection_t*, xcb_window_t, std::uint32_t, const void*);
  xcb_get_property_cookie_t (*get_property)(xcb_connection_t*, std::uint8_t, xcb_window_t, xcb_atom_t,
                                            xcb_atom_t, std::uint32_t, std::uint32_t);
  xcb_get_property_reply_t* (*get_property_reply)(xcb_connection_t*, xcb_get_property_cookie_t,
                                                  xcb_generic_error_t**);
  void* (*property_value)(const xcb_get_property_reply_t*);
  int (*property_length)(const xcb_get_property_reply_t*);
  xcb_void_cookie_t (*change_property)(xcb_connection_t*, std::uint8_t, xcb_window_t, xcb_atom_t, xcb_atom_t,
                                       std::uint8_t, std::uint32_t, const void*);
  xcb_generic_event_t* (*poll_for_event)(xcb_connection_t*);
  int (*flush)(xcb_connection_t*);
};

std::optional<Xcb> load_xcb() {
  Xcb x{};
  void* library = open_library("libxcb.so.1");
  if (!load_symbol(library, "xcb_connect", x.connect) || !load_symbol(library, "xcb_disconnect", x.disconnect) ||
      !load_symbol(library, "xcb_connection_has_error", x.has_error) ||
      !load_symbol(library, "xcb_get_file_descriptor", x.file_descriptor) ||
      !load_symbol(library, "xcb_get_setup", x.get_setup) ||
      !load_symbol(library, "xcb_setup_roots_iterator", x.roots) ||
      !load_symbol(library, "xcb_intern_atom", x.intern_atom) ||
      !load_symbol(library, "xcb_intern_atom_reply", x.intern_atom_reply) ||
      !load_symbol(library, "xcb_change_window_attributes", x.change_attributes) ||
      !load_symbol(library, "xcb_get_property", x.get_property) ||
      !load_symbol(library, "xcb_get_property_reply", x.get_property_reply) ||
      !load_symbol(library, "xcb_get_property_value", x.property_value) ||
      !load_symbol(library, "xcb_get_property_value_length", x.property_length) ||
      !load_symbol(library, "xcb_change_property", x.change_property) ||
      !load_symbol(library, "xcb_poll_for_event", x.poll_for_event) ||
      !load_symbol(library, "xcb_flush", x.flush)) {
    return std::nullopt;
  }
  return x;
}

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

class X11WindowHints::Connection {
 public:
  Connection(asio::io_context& loop, const Xcb& x, xcb_connection_t* c, Options options)
      : x_(x), c_(c), descriptor_(loop, x.file_descriptor(c)), options_(std::move(options)) {
    icon_ = icon_property(options_.icon);
    root_ = x_.roots(x_.get_setup(c_)).data->root;
    pid_atom_ = atom("_NET_WM_PID");
    icon_atom_ = atom("_NET_WM_ICON");
    type_atom_ = atom("_NET_WM_WINDOW_TYPE");
    normal_atom_ = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    // Every window created on the display from now on is reported.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    x_.change_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    x_.flush(c_);
    wait();
  }

  ~Connection() {
    // xcb closes its own descriptor.
    descriptor_.release();
    x_.disconnect(c_);
  }

  void watch(pid_t browser) {
    browser_ = browser;
    for (auto& [window, state] : windows_) {
      if (state != State::kOthers) examine(window);
    }
    drain();
  }

  void frame_measured(const MeasuredFrame& frame) {
    frame_ = frame;
    for (auto& [window, state] : windows_) {
      if (state == State::kClients) apply(window);
    }
    drain();
  }

 private:
  // kUndecided: its owner or type is not known yet; kClients: a window of
  // the client that gets the hints; kOthers: never one.
  enum class State { kUndecided, kClients, kOthers };

  xcb_atom_t atom(const char* name) {
    auto cookie = x_.intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = x_.intern_atom_reply(c_, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
  }

  // A property's 32-bit values; none when the window or the property is not
  // there (or has another format).
  std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property,
                                                      std::uint32_t max_length = 1 << 16) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = x_.get_property_reply(
        c_, x_.get_property(c_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, max_length), &error);
    std::free(error);
    if (!reply) return std::nullopt;
    std::optional<std::vector<std::uint32_t>> values;
    if (reply->format == 32 && reply->type != XCB_ATOM_NONE) {
      const auto* data = static_cast<const std::uint32_t*>(x_.property_value(reply));
      values.emplace(data, data + x_.property_length(reply) / 4);
    }
    std::free(reply);
    return values;
  }

  void wait() {
    descriptor_.async_wait(asio::posix::stream_descriptor::wait_read, [this](const std::error_code& error) {
      if (error || x_.has_error(c_)) return;
      drain();
      wait();
    });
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
        windows_[created->window] = State::kUndecided;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        x_.change_attributes(c_, created->window, XCB_CW_EVENT_MASK, &mask);
        // What was set before the selection took effect is read now.
        examine(created->window);
        return;
      }
      case XCB_DESTROY_NOTIFY:
        windows_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        return;
      case XCB_PROPERTY_NOTIFY: {
        const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        auto found = windows_.find(changed->window);
        if (found == windows_.end() || found->second == State::kOthers) return;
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
    if (found == windows_.end() || !browser_) return;
    auto pid = cardinals(window, pid_atom_, 1);
    if (!pid || pid->empty()) return;  // not known yet
    if (static_cast<pid_t>((*pid)[0]) != *browser_) {
      found->second = State::kOthers;
      const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      x_.change_attributes(c_, window, XCB_CW_EVENT_MASK, &none);
      return;
    }
    auto types = cardinals(window, type_atom_, 32);
    if (!types) {
      found->second = State::kUndecided;
      return;
    }
    const bool normal = std::find(types->begin(), types->end(), normal_atom_) != types->end();
    auto owner = cardinals(window, XCB_ATOM_WM_TRANSIENT_FOR, 1);
    const bool transient = owner && !owner->empty() && (*owner)[0] != XCB_WINDOW_NONE;
    found->second = normal && !transient ? State::kClients : State::kOthers;
    if (found->second == State::kClients) apply(window);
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
    if ((hints[0] & kMinSizeFlag) && hints[kMinWidthAt] == min_width && hints[kMinHeightAt] == min_height) return;
    // The runtime's other hints (position, gravity) stay as it set them.
    hints[0] |= kMinSizeFlag;
    hints[kMinWidthAt] = min_width;
    hints[kMinHeightAt] = min_height;
    x_.change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                       static_cast<std::uint32_t>(hints.size()), hints.data());
  }

  Xcb x_;
  xcb_connection_t* c_;
  asio::posix::stream_descriptor descriptor_;
  Options options_;
  std::vector<std::uint32_t> icon_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t pid_atom_ = XCB_ATOM_NONE, icon_atom_ = XCB_ATOM_NONE, type_atom_ = XCB_ATOM_NONE,
             normal_atom_ = XCB_ATOM_NONE;
  std::optional<pid_t> browser_;
  std::optional<MeasuredFrame> frame_;
  std::map<xcb_window_t, State> windows_;
};

std::unique_ptr<X11WindowHints> X11WindowHints::open(asio::io_context& loop, Options options) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  std::optional<Xcb> x = load_xcb();
  if (!x) return nullptr;
  xcb_connection_t* c = x->connect(nullptr, nullptr);
  if (!c) return nullptr;
  if (x->has_error(c)) {
    x->disconnect(c);
    return nullptr;
  }
  return std::unique_ptr<X11WindowHints>(
      new X11WindowHints(std::make_unique<Connection>(loop, *x, c, std::move(options))));
}

X11WindowHints::X11WindowHints(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
X11WindowHints::~X11WindowHints() = default;

void X11WindowHints::watch(pid_t browser) { connection_->watch(browser); }

void X11WindowHints::frame_measured(const MeasuredFrame& frame) { connection_->frame_measured(frame); }

}  // namespace zolvi::platform
