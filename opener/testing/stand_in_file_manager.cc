// A stand-in for the desktop's file manager service, for tests: it owns
// org.freedesktop.FileManager1 on the session bus named by
// DBUS_SESSION_BUS_ADDRESS and appends one line per call to a record file,
// written before the call is answered, so a caller that got its answer finds
// its call recorded:
//   <method> TAB <uri> TAB <uri> ... TAB <startup id> LF
//
//   stand_in_file_manager RECORD_FILE [--refuse | --hold]
//
// With --refuse every call is recorded and then answered with the error
// org.freedesktop.DBus.Error.Failed; with --hold every call is recorded and
// never answered, like a file manager that hangs (its callers get the bus's
// NoReply error once the stand-in ends). Prints "ready" on standard output
// once the name is owned; runs until it is killed. Exits 1 when the name is
// taken or the bus cannot be reached.

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kIntrospection[] =
    "<node>"
    "  <interface name='org.freedesktop.FileManager1'>"
    "    <method name='ShowFolders'>"
    "      <arg type='as' name='URIs' direction='in'/>"
    "      <arg type='s' name='StartupId' direction='in'/>"
    "    </method>"
    "    <method name='ShowItems'>"
    "      <arg type='as' name='URIs' direction='in'/>"
    "      <arg type='s' name='StartupId' direction='in'/>"
    "    </method>"
    "    <method name='ShowItemProperties'>"
    "      <arg type='as' name='URIs' direction='in'/>"
    "      <arg type='s' name='StartupId' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

enum class Answer { kShow, kRefuse, kHold };

struct Service {
  int record = -1;
  Answer answer = Answer::kShow;
  GDBusNodeInfo* introspection = nullptr;
};

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* service = static_cast<Service*>(data);
  const char** uris = nullptr;
  const char* startup_id = nullptr;
  g_variant_get(parameters, "(^a&s&s)", &uris, &startup_id);
  std::string line = method;
  for (const char** uri = uris; *uri; ++uri) (line += '\t') += *uri;
  (line += '\t') += startup_id;
  line += '\n';
  g_free(uris);
  // One write of the whole line: an O_APPEND file keeps lines whole.
  if (write(service->record, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.IOError",
                                               "record failed");
    return;
  }
  switch (service->answer) {
    case Answer::kShow:
      g_dbus_method_invocation_return_value(invocation, nullptr);
      break;
    case Answer::kRefuse:
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
      break;
    case Answer::kHold:
      // The invocation stays unanswered until the process ends.
      break;
  }
}

const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};

void on_bus_acquired(GDBusConnection* connection, const char*, gpointer data) {
  auto* service = static_cast<Service*>(data);
  GError* error = nullptr;
  if (!g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                         service->introspection->interfaces[0], &kVTable, service, nullptr,
                                         &error)) {
    std::fprintf(stderr, "stand_in_file_manager: %s\n", error->message);
    std::exit(1);
  }
}

void on_name_acquired(GDBusConnection*, const char*, gpointer) {
  std::puts("ready");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const char* name, gpointer) {
  std::fprintf(stderr, "stand_in_file_manager: could not own %s\n", name);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: stand_in_file_manager RECORD_FILE [--refuse | --hold]\n", stderr);
    return 2;
  }
  Service service;
  if (argc > 2 && std::strcmp(argv[2], "--refuse") == 0) service.answer = Answer::kRefuse;
  if (argc > 2 && std::strcmp(argv[2], "--hold") == 0) service.answer = Answer::kHold;
  service.record = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (service.record < 0) {
    std::perror(argv[1]);
    return 1;
  }
  service.introspection = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                 on_bus_acquired, on_name_acquired, on_name_lost, &service, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
