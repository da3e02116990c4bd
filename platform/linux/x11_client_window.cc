#include "platform/linux/x11_client_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/xcb.h"

namespace zolvi::platform {

namespace {

// The parent of the process `pid`, from the fourth field of its stat line
// (after the command name in parentheses, which may itself hold blanks and
// parentheses); none when the process is gone.
std::optional<pid_t> parent_process(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 4 >= line.size()) return std::nullopt;
  // ") S 1234 ..."
  return static_cast<pid_t>(std::strtol(line.c_str() + name_end + 4, nullptr, 10));
}

// One connection to the display, with the few requests the search makes.
class Display {
 public:
  static std::optional<Display> open() {
    std::optional<Xcb> x = load_xcb();
    if (!x) return std::nullopt;
    xcb_connection_t* c = x->connect(nullptr, nullptr);
    if (x->has_error(c)) {
      x->disconnect(c);
      return std::nullopt;
    }
    return Display(*x, c);
  }
  Display(Display&& other) noexcept : x_(other.x_), c_(std::exchange(other.c_, nullptr)) {}
  Display& operator=(Display&&) = delete;
  ~Display() {
    if (c_) x_.disconnect(c_);
  }

  xcb_window_t root() const { return x_.roots(x_.get_setup(c_)).data->root; }

  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = x_.intern_atom_reply(
        c_, x_.intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }

  // Bottom to top, as they are stacked.
  std::vector<xcb_window_t> children(xcb_window_t window) { return window_children(x_, c_, window); }

  bool shown(xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply =
        x_.get_attributes_reply(c_, x_.get_attributes(c_, window), &error);
    std::free(error);
    if (!reply) return false;
    const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE && !reply->override_redirect;
    std::free(reply);
    return viewable;
  }

  std::optional<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property) {
    return window_cardinals(x_, c_, window, property, 32);
  }

  std::optional<X11ClientWindow> area(xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* size = x_.get_geometry_reply(c_, x_.get_geometry(c_, window), &error);
    std::free(error);
    if (!size) return std::nullopt;
    X11ClientWindow found{window, 0, 0, size->width, size->height};
    std::free(size);
    xcb_translate_coordinates_reply_t* at =
        x_.translate_coordinates_reply(c_, x_.translate_coordinates(c_, window, root(), 0, 0), &error);
    std::free(error);
    if (!at) return std::nullopt;
    found.x = at->dst_x;
    found.y = at->dst_y;
    std::free(at);
    return found;
  }

  bool set_transient_for(xcb_window_t window, xcb_window_t owner) {
    x_.change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                       &owner);
    // Any request with a reply will do: the reply comes once the server has
    // handled every request before it.
    return atom("WM_TRANSIENT_FOR") != XCB_ATOM_NONE && !x_.has_error(c_);
  }

 private:
  Display(const Xcb& x, xcb_connection_t* c) : x_(x), c_(c) {}

  Xcb x_;
  xcb_connection_t* c_;
};

// The topmost shown window whose _NET_WM_PID names a child process of this
// one and that is a normal window transient for no other, as a window
// manager stacks them (reparented windows are found inside their frames).
std::optional<X11ClientWindow> find_client_window(Display* display) {
  const xcb_atom_t pid_atom = display->atom("_NET_WM_PID");
  const xcb_atom_t type_atom = display->atom("_NET_WM_WINDOW_TYPE");
  const xcb_atom_t normal_atom = display->atom("_NET_WM_WINDOW_TYPE_NORMAL");
  const pid_t self = ::getpid();

  auto is_client_window = [&](xcb_window_t window) {
    if (!display->shown(window)) return false;
    auto pid = display->cardinals(window, pid_atom);
    if (!pid || pid->empty() || parent_process(static_cast<pid_t>((*pid)[0])) != self) return false;
    auto types = display->cardinals(window, type_atom);
    if (!types || std::find(types->begin(), types->end(), normal_atom) == types->end()) return false;
    auto owner = display->cardinals(window, XCB_ATOM_WM_TRANSIENT_FOR);
    return !owner || owner->empty() || (*owner)[0] == XCB_WINDOW_NONE;
  };

  std::vector<xcb_window_t> tops = display->children(display->root());
  for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
    if (is_client_window(*top)) return display->area(*top);
    // Inside the frame a reparenting window manager put around it.
    for (xcb_window_t inner : display->children(*top)) {
      if (is_client_window(inner)) return display->area(inner);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<X11ClientWindow> stand_over_x11_client_window(std::uint32_t window) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return std::nullopt;
  std::optional<Display> display = Display::open();
  if (!display) return std::nullopt;
  std::optional<X11ClientWindow> owner = find_client_window(&*display);
  if (!owner || !display->set_transient_for(window, owner->id)) return std::nullopt;
  return owner;
}

}  // namespace zolvi::platform
