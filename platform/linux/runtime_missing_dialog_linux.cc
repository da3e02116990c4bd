// The runtime-missing dialog on Linux is a GTK 3 message dialog; without GTK
// or without a display the text goes to standard error.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/gtk.h"
#include "platform/open_item.h"
#include "platform/runtime_missing_dialog.h"

namespace zolvi::platform {

namespace {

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

// While the dialog is made and runs, the main loop that would take SIGINT
// and SIGTERM waits for it: GTK's loop takes them instead, watched before
// GTK is loaded and connects to the display (which can take a while on a
// busy one), and either one closes the dialog.
class SignalsEndTheDialog {
 public:
  SignalsEndTheDialog() {
    // Held back while the handlers change hands, then handled by GLib's.
    sigset_t both, before;
    sigemptyset(&both);
    for (Watch& watch : watches_) sigaddset(&both, watch.number);
    pthread_sigmask(SIG_BLOCK, &both, &before);
    glib_ = load_glib_signals();
    for (Watch& watch : watches_) {
      if (!glib_) break;
      sigaction(watch.number, nullptr, &watch.before);
      watch.owner = this;
      watch.source = glib_->unix_signal_add(watch.number, &on_signal, &watch);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  SignalsEndTheDialog(const SignalsEndTheDialog&) = delete;
  SignalsEndTheDialog& operator=(const SignalsEndTheDialog&) = delete;

  ~SignalsEndTheDialog() { restore(); }

  // Runs the dialog unless a signal came first.
  void run(const Gtk& gtk, void* dialog) {
    if (received_) return;
    gtk_ = &gtk;
    dialog_ = dialog;
    gtk.dialog_run(dialog);  // OK, Escape, the close box and the signals all end it
    dialog_ = nullptr;
  }

  // Puts back what handled the signals before; the one that came, or 0.
  int restore() {
    for (Watch& watch : watches_) {
      if (!watch.source) continue;
      glib_->source_remove(watch.source);
      watch.source = 0;
      sigaction(watch.number, &watch.before, nullptr);
    }
    return received_;
  }

 private:
  struct Watch {
    int number;
    SignalsEndTheDialog* owner = nullptr;
    unsigned source = 0;
    struct sigaction before {};
  };

  // GLib calls this from its main loop, never from the signal handler.
  static int on_signal(void* data) {
    auto* watch = static_cast<Watch*>(data);
    SignalsEndTheDialog& self = *watch->owner;
    if (!self.received_) {
      self.received_ = watch->number;
      if (self.dialog_) self.gtk_->dialog_response(self.dialog_, kGtkResponseDeleteEvent);
    }
    return 1;  // kept until restore()
  }

  const GLibSignals* glib_ = nullptr;
  const Gtk* gtk_ = nullptr;
  void* dialog_ = nullptr;
  int received_ = 0;
  Watch watches_[2] = {{SIGINT}, {SIGTERM}};
};

void write_to_stderr() {
  std::string text = std::string(kRuntimeMissingBeforeLink) + std::string(kRuntimeDownloadAddress) +
                     std::string(kRuntimeMissingAfterLink);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void show_runtime_missing_dialog() {
  // The accessibility bridge would only add warnings on desktops without it.
  setenv("NO_AT_BRIDGE", "1", 0);
  SignalsEndTheDialog signals;
  const Gtk* loaded = load_gtk();
  if (!loaded || !loaded->init_check(nullptr, nullptr)) return write_to_stderr();
  const Gtk& gtk = *loaded;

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

  signals.run(gtk, dialog);
  const int signal_number = signals.restore();
  gtk.widget_destroy(dialog);
  while (gtk.events_pending()) gtk.main_iteration();
  // Ended by a signal: the process ends as the signal ends it at any other
  // time.
  if (signal_number) {
    std::fflush(stderr);
    std::_Exit(128 + signal_number);
  }
}

}  // namespace zolvi::platform
