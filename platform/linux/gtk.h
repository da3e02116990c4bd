// GTK 3, loaded with dlopen when a window or dialog first needs it, so a
// normal start never pays for it and a machine without GTK still runs the
// client. The entry points the Linux dialogs and windows use, with GTK 3's
// values of the enumerations they pass.
#pragma once

namespace zolvi::platform {

constexpr int kGtkWindowToplevel = 0;
constexpr int kGtkWinPosCenter = 1;
constexpr int kGtkOrientationVertical = 1;
constexpr int kGdkWindowTypeHintDialog = 1;
constexpr int kGtkMessageError = 3;
constexpr int kGtkButtonsOk = 1;
constexpr int kGtkIconSizeDialog = 6;
constexpr int kGtkResponseDeleteEvent = -4;

struct GtkRequisition {
  int width;
  int height;
};

struct GList {
  void* data;
  GList* next;
  GList* prev;
};

struct Gtk {
  int (*init_check)(int*, char***);
  void (*main)();
  void (*main_quit)();
  int (*events_pending)();
  int (*main_iteration)();
  unsigned (*idle_add)(int (*)(void*), void*);
  unsigned long (*signal_connect_data)(void*, const char*, void (*)(), void*, void*, int);
  int (*type_check_instance_is_a)(void*, unsigned long);
  void (*list_free)(GList*);

  void* (*window_new)(int);
  void (*window_set_title)(void*, const char*);
  void (*window_set_default_size)(void*, int, int);
  void (*window_set_resizable)(void*, int);
  void (*window_set_position)(void*, int);
  void (*window_set_type_hint)(void*, int);
  void (*window_move)(void*, int, int);
  void (*container_set_border_width)(void*, unsigned);
  void (*container_add)(void*, void*);
  GList* (*container_get_children)(void*);
  void* (*box_new)(int, int);
  void (*box_pack_start)(void*, void*, int, int, unsigned);
  void* (*label_new)(const char*);
  unsigned long (*label_get_type)();
  void (*label_set_text)(void*, const char*);
  void* (*image_new_from_icon_name)(const char*, int);
  void* (*progress_bar_new)();
  void (*progress_bar_set_fraction)(void*, double);
  void (*progress_bar_pulse)(void*);
  void* (*message_dialog_new)(void*, int, int, int, const char*, ...);
  void (*message_dialog_set_markup)(void*, const char*);
  void* (*message_dialog_get_message_area)(void*);
  void (*message_dialog_set_image)(void*, void*);
  int (*dialog_run)(void*);
  void (*dialog_response)(void*, int);
  void (*widget_show)(void*);
  void (*widget_show_all)(void*);
  void (*widget_hide)(void*);
  void (*widget_destroy)(void*);
  void (*widget_realize)(void*);
  void (*widget_get_preferred_size)(void*, GtkRequisition*, GtkRequisition*);
  void* (*widget_get_window)(void*);  // its GdkWindow, once realized
  // GDK's X11 backend: whether a GdkWindow is an X window, and its id.
  unsigned long (*x11_window_get_type)();
  unsigned long (*x11_window_get_xid)(void*);
};

// GLib's Unix signal sources: a signal handled by GLib's main loop (GTK's),
// which can watch before GTK itself is loaded.
struct GLibSignals {
  unsigned (*unix_signal_add)(int, int (*)(void*), void*);
  int (*source_remove)(unsigned);
};

// GLib's signal sources, or null when libglib-2.0 is not installed. Looked
// up once per process; any thread.
const GLibSignals* load_glib_signals();

// GTK's entry points, or null when libgtk-3 is not installed or lacks one of
// them. Looked up once per process; any thread. GTK itself is not set up
// here: the caller runs init_check on the thread that will use it.
const Gtk* load_gtk();

}  // namespace zolvi::platform
