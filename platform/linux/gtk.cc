#include "platform/linux/gtk.h"

#include "platform/linux/library_symbol.h"

namespace zolvi::platform {

namespace {

bool load(Gtk& gtk) {
  void* library = open_library("libgtk-3.so.0");
  return load_symbol(library, "gtk_init_check", gtk.init_check) &&
         load_symbol(library, "gtk_main", gtk.main) && load_symbol(library, "gtk_main_quit", gtk.main_quit) &&
         load_symbol(library, "gtk_events_pending", gtk.events_pending) &&
         load_symbol(library, "gtk_main_iteration", gtk.main_iteration) &&
         load_symbol(library, "g_idle_add", gtk.idle_add) &&
         load_symbol(library, "g_signal_connect_data", gtk.signal_connect_data) &&
         load_symbol(library, "g_type_check_instance_is_a", gtk.type_check_instance_is_a) &&
         load_symbol(library, "g_list_free", gtk.list_free) &&
         load_symbol(library, "gtk_window_new", gtk.window_new) &&
         load_symbol(library, "gtk_window_set_title", gtk.window_set_title) &&
         load_symbol(library, "gtk_window_set_default_size", gtk.window_set_default_size) &&
         load_symbol(library, "gtk_window_set_resizable", gtk.window_set_resizable) &&
         load_symbol(library, "gtk_window_set_position", gtk.window_set_position) &&
         load_symbol(library, "gtk_window_set_type_hint", gtk.window_set_type_hint) &&
         load_symbol(library, "gtk_window_move", gtk.window_move) &&
         load_symbol(library, "gtk_container_set_border_width", gtk.container_set_border_width) &&
         load_symbol(library, "gtk_container_add", gtk.container_add) &&
         load_symbol(library, "gtk_container_get_children", gtk.container_get_children) &&
         load_symbol(library, "gtk_box_new", gtk.box_new) &&
         load_symbol(library, "gtk_box_pack_start", gtk.box_pack_start) &&
         load_symbol(library, "gtk_label_new", gtk.label_new) &&
         load_symbol(library, "gtk_label_get_type", gtk.label_get_type) &&
         load_symbol(library, "gtk_label_set_text", gtk.label_set_text) &&
         load_symbol(library, "gtk_image_new_from_icon_name", gtk.image_new_from_icon_name) &&
         load_symbol(library, "gtk_progress_bar_new", gtk.progress_bar_new) &&
         load_symbol(library, "gtk_progress_bar_set_fraction", gtk.progress_bar_set_fraction) &&
         load_symbol(library, "gtk_progress_bar_pulse", gtk.progress_bar_pulse) &&
         load_symbol(library, "gtk_message_dialog_new", gtk.message_dialog_new) &&
         load_symbol(library, "gtk_message_dialog_set_markup", gtk.message_dialog_set_markup) &&
         load_symbol(library, "gtk_message_dialog_get_message_area", gtk.message_dialog_get_message_area) &&
         load_symbol(library, "gtk_message_dialog_set_image", gtk.message_dialog_set_image) &&
         load_symbol(library, "gtk_dialog_run", gtk.dialog_run) &&
         load_symbol(library, "gtk_dialog_response", gtk.dialog_response) &&
         load_symbol(library, "gtk_widget_show", gtk.widget_show) &&
         load_symbol(library, "gtk_widget_show_all", gtk.widget_show_all) &&
         load_symbol(library, "gtk_widget_hide", gtk.widget_hide) &&
         load_symbol(library, "gtk_widget_destroy", gtk.widget_destroy) &&
         load_symbol(library, "gtk_widget_realize", gtk.widget_realize) &&
         load_symbol(library, "gtk_widget_get_preferred_size", gtk.widget_get_preferred_size) &&
         load_symbol(library, "gtk_widget_get_window", gtk.widget_get_window) &&
         // GDK's, found through GTK, which links it.
         load_symbol(library, "gdk_x11_window_get_type", gtk.x11_window_get_type) &&
         load_symbol(library, "gdk_x11_window_get_xid", gtk.x11_window_get_xid);
}

}  // namespace

const GLibSignals* load_glib_signals() {
  static const GLibSignals* const signals = [] {
    static GLibSignals loaded{};
    void* library = open_library("libglib-2.0.so.0");
    return load_symbol(library, "g_unix_signal_add", loaded.unix_signal_add) &&
                   load_symbol(library, "g_source_remove", loaded.source_remove)
               ? &loaded
               : nullptr;
  }();
  return signals;
}

const Gtk* load_gtk() {
  static const Gtk* const gtk = [] {
    static Gtk loaded{};
    return load(loaded) ? &loaded : nullptr;
  }();
  return gtk;
}

}  // namespace zolvi::platform
