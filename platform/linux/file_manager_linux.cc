// The file manager is reached over D-Bus through GLib's GDBus. GIO is loaded
// only when an item is first shown, so a normal start never pays for it, and
// the client runs where GLib is not installed (items then cannot be selected
// and their folder opens instead).

#include <memory>
#include <string>
#include <vector>

#include "platform/file_manager.h"
#include "platform/linux/file_manager_bus.h"
#include "platform/linux/library_symbol.h"

namespace zolvi::platform {

namespace {

constexpr char kService[] = "org.freedesktop.FileManager1";
constexpr char kObjectPath[] = "/org/freedesktop/FileManager1";
constexpr char kInterface[] = "org.freedesktop.FileManager1";

// GLib's types as far as they are used here; values of the enumerations are
// GIO's.
struct GError {
  std::uint32_t domain;
  int code;
  char* message;
};
struct GVariant;
struct GDBusConnection;
constexpr int kBusTypeSession = 2;
constexpr int kConnectionFlagsAuthenticationClient = 1 << 0;
constexpr int kConnectionFlagsMessageBusConnection = 1 << 3;
constexpr int kCallFlagsNone = 0;
constexpr int kDefaultTimeout = -1;

struct Gio {
  char* (*address_get_for_bus_sync)(int, void*, GError**);
  GDBusConnection* (*connection_new_for_address_sync)(const char*, int, void*, void*, GError**);
  GVariant* (*connection_call_sync)(GDBusConnection*, const char*, const char*, const char*, const char*,
                                    GVariant*, const void*, int, int, void*, GError**);
  int (*connection_close_sync)(GDBusConnection*, void*, GError**);
  void (*object_unref)(void*);
  GVariant* (*variant_new_strv)(const char* const*, long);
  GVariant* (*variant_new_string)(const char*);
  GVariant* (*variant_new_tuple)(GVariant* const*, unsigned long);
  void (*variant_unref)(GVariant*);
  char* (*filename_to_uri)(const char*, const char*, GError**);
  char* (*dbus_error_get_remote_error)(const GError*);
  void (*error_free)(GError*);
  void (*free)(void*);
};

// GLib cannot be unloaded once its types are registered, so the library is
// never closed; opening it again is only a reference count.
bool load_gio(Gio& gio) {
  void* library = open_library("libgio-2.0.so.0");
  return load_symbol(library, "g_dbus_address_get_for_bus_sync", gio.address_get_for_bus_sync) &&
         load_symbol(library, "g_dbus_connection_new_for_address_sync",
                     gio.connection_new_for_address_sync) &&
         load_symbol(library, "g_dbus_connection_call_sync", gio.connection_call_sync) &&
         load_symbol(library, "g_dbus_connection_close_sync", gio.connection_close_sync) &&
         load_symbol(library, "g_object_unref", gio.object_unref) &&
         load_symbol(library, "g_variant_new_strv", gio.variant_new_strv) &&
         load_symbol(library, "g_variant_new_string", gio.variant_new_string) &&
         load_symbol(library, "g_variant_new_tuple", gio.variant_new_tuple) &&
         load_symbol(library, "g_variant_unref", gio.variant_unref) &&
         load_symbol(library, "g_filename_to_uri", gio.filename_to_uri) &&
         load_symbol(library, "g_dbus_error_get_remote_error", gio.dbus_error_get_remote_error) &&
         load_symbol(library, "g_error_free", gio.error_free) && load_symbol(library, "g_free", gio.free);
}

// Answers of the bus or of an object that mean nobody serves the interface:
// no owner and nothing to activate, activation that failed, or an owner that
// does not implement it.
bool means_no_file_manager(std::string_view error_name) {
  constexpr std::string_view kNobody[] = {
      "org.freedesktop.DBus.Error.ServiceUnknown",   "org.freedesktop.DBus.Error.NameHasNoOwner",
      "org.freedesktop.DBus.Error.UnknownMethod",    "org.freedesktop.DBus.Error.UnknownObject",
      "org.freedesktop.DBus.Error.UnknownInterface",
  };
  for (std::string_view name : kNobody) {
    if (error_name == name) return true;
  }
  return error_name.starts_with("org.freedesktop.DBus.Error.Spawn.");
}

}  // namespace

Result<SelectOutcome> call_file_manager(std::string_view method, std::span<const std::string> paths) {
  Gio gio{};
  if (!load_gio(gio)) return SelectOutcome::kNotFound;
  auto free_error = [&](GError* error) {
    if (error) gio.error_free(error);
  };
  auto free_text = [&](char* text) { gio.free(text); };

  std::vector<std::unique_ptr<char, decltype(free_text)>> uris;
  for (const std::string& path : paths) {
    GError* error = nullptr;
    char* uri = gio.filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
      std::string message = error ? error->message : "";
      free_error(error);
      return make_error("Failed to convert path '" + path + "' to a file URI: " + message);
    }
    uris.emplace_back(uri, free_text);
  }
  std::vector<const char*> uri_list;
  for (const auto& uri : uris) uri_list.push_back(uri.get());
  uri_list.push_back(nullptr);

  // A connection of our own rather than GIO's shared one: the shared one
  // ends the process when the bus goes away, and it would stay bound to the
  // first bus address it saw.
  GError* error = nullptr;
  char* address = gio.address_get_for_bus_sync(kBusTypeSession, nullptr, &error);
  if (!address) {
    free_error(error);
    return SelectOutcome::kNotFound;
  }
  GDBusConnection* connection = gio.connection_new_for_address_sync(
      address, kConnectionFlagsAuthenticationClient | kConnectionFlagsMessageBusConnection, nullptr, nullptr,
      &error);
  gio.free(address);
  if (!connection) {
    free_error(error);
    return SelectOutcome::kNotFound;
  }

  GVariant* arguments[] = {gio.variant_new_strv(uri_list.data(), -1), gio.variant_new_string("")};
  const std::string method_name(method);
  GVariant* reply = gio.connection_call_sync(connection, kService, kObjectPath, kInterface,
                                             method_name.c_str(), gio.variant_new_tuple(arguments, 2),
                                             nullptr, kCallFlagsNone, kDefaultTimeout, nullptr, &error);
  SelectOutcome outcome = SelectOutcome::kShown;
  if (reply) {
    gio.variant_unref(reply);
  } else {
    char* name = error ? gio.dbus_error_get_remote_error(error) : nullptr;
    outcome = name && means_no_file_manager(name) ? SelectOutcome::kNotFound : SelectOutcome::kFailed;
    if (name) gio.free(name);
    free_error(error);
  }
  gio.connection_close_sync(connection, nullptr, nullptr);
  gio.object_unref(connection);
  return outcome;
}

Result<SelectOutcome> select_in_folder(std::string_view, std::span<const std::string> items) {
  // ShowItems opens each item's own folder, so the folder itself is implied.
  return call_file_manager("ShowItems", items);
}

}  // namespace zolvi::platform
