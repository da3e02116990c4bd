// libxcb, loaded with dlopen by the parts that talk to an X11 display, so
// that a machine without it still runs the client. The entry points they
// use. xcb rather than Xlib: a request about a window that has just gone
// answers with an error value instead of calling the process-wide Xlib
// error handler, which would end the client.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace zolvi::platform {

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
  xcb_get_window_attributes_cookie_t (*get_attributes)(xcb_connection_t*, xcb_window_t);
  xcb_get_window_attributes_reply_t* (*get_attributes_reply)(xcb_connection_t*,
                                                             xcb_get_window_attributes_cookie_t,
                                                             xcb_generic_error_t**);
  xcb_get_geometry_cookie_t (*get_geometry)(xcb_connection_t*, xcb_drawable_t);
  xcb_get_geometry_reply_t* (*get_geometry_reply)(xcb_connection_t*, xcb_get_geometry_cookie_t,
                                                  xcb_generic_error_t**);
  xcb_translate_coordinates_cookie_t (*translate_coordinates)(xcb_connection_t*, xcb_window_t, xcb_window_t,
                                                              std::int16_t, std::int16_t);
  xcb_translate_coordinates_reply_t* (*translate_coordinates_reply)(xcb_connection_t*,
                                                                    xcb_translate_coordinates_cookie_t,
                                                                    xcb_generic_error_t**);
  xcb_get_property_cookie_t (*get_property)(xcb_connection_t*, std::uint8_t, xcb_window_t, xcb_atom_t,
                                            xcb_atom_t, std::uint32_t, std::uint32_t);
  xcb_get_property_reply_t* (*get_property_reply)(xcb_connection_t*, xcb_get_property_cookie_t,
                                                  xcb_generic_error_t**);
  void* (*property_value)(const xcb_get_property_reply_t*);
  int (*property_length)(const xcb_get_property_reply_t*);
  xcb_void_cookie_t (*change_property)(xcb_connection_t*, std::uint8_t, xcb_window_t, xcb_atom_t, xcb_atom_t,
                                       std::uint8_t, std::uint32_t, const void*);
  xcb_query_tree_cookie_t (*query_tree)(xcb_connection_t*, xcb_window_t);
  xcb_query_tree_reply_t* (*query_tree_reply)(xcb_connection_t*, xcb_query_tree_cookie_t,
                                              xcb_generic_error_t**);
  xcb_window_t* (*tree_children)(const xcb_query_tree_reply_t*);
  int (*tree_children_length)(const xcb_query_tree_reply_t*);
  xcb_generic_event_t* (*poll_for_event)(xcb_connection_t*);
  int (*flush)(xcb_connection_t*);
};

// libxcb's entry points, or none when libxcb.so.1 is not installed or lacks
// one of them. Any thread.
std::optional<Xcb> load_xcb();

// The children of `window`, bottom to top as they are stacked; none when the
// window has gone.
std::vector<xcb_window_t> window_children(const Xcb& x, xcb_connection_t* c, xcb_window_t window);

// The 32-bit values of the window's `property`, at most `max_length` of
// them; none when the window or the property is not there, or the property
// has another format.
std::optional<std::vector<std::uint32_t>> window_cardinals(const Xcb& x, xcb_connection_t* c,
                                                           xcb_window_t window, xcb_atom_t property,
                                                           std::uint32_t max_length);

}  // namespace zolvi::platform
