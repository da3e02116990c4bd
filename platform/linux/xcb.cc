#include "platform/linux/xcb.h"

#include <cstdlib>

#include "platform/linux/library_symbol.h"

namespace zolvi::platform {

std::optional<Xcb> load_xcb() {
  Xcb x{};
  void* library = open_library("libxcb.so.1");
  if (!load_symbol(library, "xcb_connect", x.connect) ||
      !load_symbol(library, "xcb_disconnect", x.disconnect) ||
      !load_symbol(library, "xcb_connection_has_error", x.has_error) ||
      !load_symbol(library, "xcb_get_file_descriptor", x.file_descriptor) ||
      !load_symbol(library, "xcb_get_setup", x.get_setup) ||
      !load_symbol(library, "xcb_setup_roots_iterator", x.roots) ||
      !load_symbol(library, "xcb_intern_atom", x.intern_atom) ||
      !load_symbol(library, "xcb_intern_atom_reply", x.intern_atom_reply) ||
      !load_symbol(library, "xcb_change_window_attributes", x.change_attributes) ||
      !load_symbol(library, "xcb_get_window_attributes", x.get_attributes) ||
      !load_symbol(library, "xcb_get_window_attributes_reply", x.get_attributes_reply) ||
      !load_symbol(library, "xcb_get_geometry", x.get_geometry) ||
      !load_symbol(library, "xcb_get_geometry_reply", x.get_geometry_reply) ||
      !load_symbol(library, "xcb_translate_coordinates", x.translate_coordinates) ||
      !load_symbol(library, "xcb_translate_coordinates_reply", x.translate_coordinates_reply) ||
      !load_symbol(library, "xcb_get_property", x.get_property) ||
      !load_symbol(library, "xcb_get_property_reply", x.get_property_reply) ||
      !load_symbol(library, "xcb_get_property_value", x.property_value) ||
      !load_symbol(library, "xcb_get_property_value_length", x.property_length) ||
      !load_symbol(library, "xcb_change_property", x.change_property) ||
      !load_symbol(library, "xcb_query_tree", x.query_tree) ||
      !load_symbol(library, "xcb_query_tree_reply", x.query_tree_reply) ||
      !load_symbol(library, "xcb_query_tree_children", x.tree_children) ||
      !load_symbol(library, "xcb_query_tree_children_length", x.tree_children_length) ||
      !load_symbol(library, "xcb_poll_for_event", x.poll_for_event) ||
      !load_symbol(library, "xcb_flush", x.flush)) {
    return std::nullopt;
  }
  return x;
}

std::vector<xcb_window_t> window_children(const Xcb& x, xcb_connection_t* c, xcb_window_t window) {
  xcb_generic_error_t* error = nullptr;
  xcb_query_tree_reply_t* reply = x.query_tree_reply(c, x.query_tree(c, window), &error);
  std::free(error);
  if (!reply) return {};
  const xcb_window_t* first = x.tree_children(reply);
  std::vector<xcb_window_t> found(first, first + x.tree_children_length(reply));
  std::free(reply);
  return found;
}

std::optional<std::vector<std::uint32_t>> window_cardinals(const Xcb& x, xcb_connection_t* c,
                                                           xcb_window_t window, xcb_atom_t property,
                                                           std::uint32_t max_length) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = x.get_property_reply(
      c, x.get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, max_length), &error);
  std::free(error);
  if (!reply) return std::nullopt;
  std::optional<std::vector<std::uint32_t>> values;
  if (reply->format == 32 && reply->type != XCB_ATOM_NONE) {
    const auto* data = static_cast<const std::uint32_t*>(x.property_value(reply));
    values.emplace(data, data + x.property_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

}  // namespace zolvi::platform
