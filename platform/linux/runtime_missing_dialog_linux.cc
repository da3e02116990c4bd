// The runtime-missing dialog on Linux is a GTK 3 message dialog. GTK is
// loaded only here, when the dialog is needed, so a normal start never pays
// for it; without GTK or without a display the text goes to standard error.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/library_symbol.h"
#include "platform/open_item.h"
#include "platform/runtime_missing_dialog.h"

namespace zolvi::platform {

namespace {

// The few GTK and GLib entry points used, looked up at run time. Values of
// the enumerations are GTK 3's.
constexpr int kGtkMessageError = 3;
constexpr int kGtkButtonsOk = 1;
constexpr int kGtkIconSizeDialog = 6;

struct GList {
  void* data;
  GList* next;
  GList* prev;
};

struct Gtk {
  int (*init_check)(int*, char***);
  void* (*message_dialog_new)(void*, int, int, int, const char*, ...);
  void (*message_dialog_set_markup)(void*, const char*);
  void* (*message_dialog_get_message_area)(void*);
  void (*window_set_title)(void*, const char*);
  void* (*image_new_from_icon_name)(const char*, int);
  void (*message_dialog_set_image)(void*, void*);
  void (*widget_show)(void*);
  GList* (*container_get_children)(void*);
  unsigned long (*label_get_type)();
  int (*type_check_instance_is_a)(void*, unsigned long);
  unsigned long (*signal_connect_data)(void*, const char*, void (*)(), void*, void*, int);
  void (*list_free)(GList*);
  int (*dialog_run)(void*);
  void (*widget_destroy)(void*);
  int (*events_pending)();
  int (*main_iteration)();
};

bool load_gtk(Gtk& gtk) {
  void* library = open_library("libgtk-3.so.0");
  return load_symbol(library, "gtk_init_check", gtk.init_check) &&
         load_symbol(library, "gtk_message_dialog_new", gtk.message_dialog_new) &&
         load_symbol(library, "gtk_message_dialog_set_markup", gtk.message_dialog_set_markup) &&
         load_symbol(library, "gtk_message_dialog_get_message_area", gtk.message_dialog_get_message_area) &&
         load_symbol(library, "gtk_window_set_title", gtk.window_set_title) &&
         load_symbol(library, "gtk_image_new_from_icon_name", gtk.image_new_from_icon_name) &&
         load_symbol(library, "gtk_message_dialog_set_image", gtk.message_dialog_set_image) &&
         load_symbol(library, "gtk_widget_show", gtk.widget_show) &&
         load_symbol(library, "gtk_container_get_children", gtk.container_get_children) &&
         load_symbol(library, "gtk_label_get_type", gtk.label_get_type) &&
         load_symbol(library, "g_type_check_instance_is_a", gtk.type_check_instance_is_a) &&
         load_symbol(library, "g_signal_connect_data", gtk.signal_connect_data) &&
         load_symbol(library, "g_list_free", gtk.list_free) &&
         load_symbol(library, "gtk_dialog_run", gtk.dialog_run) &&
         load_symbol(library, "gtk_widget_destroy", gtk.widget_destroy) &&
         load_symbol(library, "gtk_events_pending", gtk.events_pending) &&
         load_symbol(library, "gtk_main_iteration", gtk.main_iteration);
}

std::string escape_markup(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// GtkLabel::activate-link: hand the address to the desktop instead of GTK's
// own handler, and keep the dialog open.
int on_activate_link(void*, const char* uri, void*) {
  if (uri) (void)open_item(uri);
  return 1;
}

void write_to_stderr() {
  std::string text = std::string(kRuntimeMissingBeforeLink) + std::string(kRuntimeDownloadAddress) +
                     std::string(kRuntimeMissingAfterLink);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void show_runtime_missing_dialog() {
  Gtk gtk{};
  // The accessibility bridge would only add warnings on desktops without it.
  setenv("NO_AT_BRIDGE", "1", 0);
  if (!load_gtk(gtk) || !gtk.init_check(nullptr, nullptr)) return write_to_stderr();

  void* dialog = gtk.message_dialog_new(nullptr, 0, kGtkMessageError, kGtkButtonsOk, "%s", "");
  gtk.window_set_title(dialog, std::string(kRuntimeMissingTitle).c_str());
  // GTK 3 no longer shows the message type's icon by itself.
  void* icon = gtk.image_new_from_icon_name("dialog-error", kGtkIconSizeDialog);
  gtk.widget_show(icon);
  gtk.message_dialog_set_image(dialog, icon);
  std::string address = escape_markup(kRuntimeDownloadAddress);
  std::string markup = escape_markup(kRuntimeMissingBeforeLink) + "<a href=\"" + address + "\">" + address +
                       "</a>" + escape_markup(kRuntimeMissingAfterLink);
  gtk.message_dialog_set_markup(dialog, markup.c_str());

  GList* children = gtk.container_get_children(gtk.message_dialog_get_message_area(dialog));
  for (GList* child = children; child; child = child->next) {
    if (gtk.type_check_instance_is_a(child->data, gtk.label_get_type())) {
      gtk.signal_connect_data(child->data, "activate-link", reinterpret_cast<void (*)()>(&on_activate_link),
                              nullptr, nullptr, 0);
    }
  }
  gtk.list_free(children);

  gtk.dialog_run(dialog);  // OK, Escape and the close box all end it
  gtk.widget_destroy(dialog);
  while (gtk.events_pending()) gtk.main_iteration();
}

}  // namespace zolvi::platform
