// Hands a file's bytes to the updater's installer hand-off as the verified
// bytes of release 0.3.0, as the install operation does once a download has
// verified: the client's own command line (this program's) is passed on to
// the installer. On success the hand-off ends the process with status 0; a
// failure is printed and the status is 1.
//
//   ZOLVI_PROBE_PACKAGE=<file> [ZOLVI_PROBE_MODE=passive|quiet|basicUi]
//     [ZOLVI_PROBE_INSTALLER_ARGS=<JSON list>] [ZOLVI_PROBE_SYSTEMROOT=<folder>]
//     handoff_probe.exe [process arguments...]
//
// ZOLVI_PROBE_SYSTEMROOT becomes the process's SYSTEMROOT before the
// hand-off (Wine sets its own when a process starts).
//
// Before the hand-off it prints the process arguments it captured as one
// JSON line, so the test can tell what Wine passed from what the hand-off
// made of it. When the hand-off calls ShellExecuteExW, it prints the COM
// apartment of the calling thread ("ShellExecuteExW ran in ..."): the probe
// puts itself in front of the function in its own import table.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/url.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "updater/installer_handoff.h"
#include "updater/updater_config.h"

namespace {

using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
ShellExecuteExFunction real_shell_execute = nullptr;

// ShellExecuteEx's reference asks for COM on the calling thread: the shell
// may hand the call to extensions that need it.
BOOL WINAPI watched_shell_execute(SHELLEXECUTEINFOW* info) {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  const char* apartment = "no COM apartment";
  if (SUCCEEDED(CoGetApartmentType(&type, &qualifier))) {
    apartment = type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "a single-threaded apartment"
                                                                : "a multi-threaded apartment";
  }
  std::printf("ShellExecuteExW ran in %s\n", apartment);
  std::fflush(stdout);
  return real_shell_execute(info);
}

// Replaces the probe's import of shell32's ShellExecuteExW with the watcher.
bool watch_shell_execute() {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  real_shell_execute = reinterpret_cast<ShellExecuteExFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"shell32.dll"), "ShellExecuteExW")));
  if (!imports.VirtualAddress || !real_shell_execute) return false;
  for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
       ++library) {
    if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "shell32.dll") != 0) continue;
    for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk); slot->u1.Function; ++slot) {
      if (slot->u1.Function != reinterpret_cast<ULONG_PTR>(real_shell_execute)) continue;
      DWORD was = 0;
      if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &was)) return false;
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(&watched_shell_execute);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, was, &was);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zolvi;
  if (!watch_shell_execute()) {
    std::fputs("cannot watch ShellExecuteExW\n", stderr);
    return 2;
  }
  const std::vector<std::string> arguments = platform::command_line_arguments(argc, argv);
  const std::string seen = nlohmann::json(arguments).dump() + "\n";
  std::fwrite(seen.data(), 1, seen.size(), stdout);
  std::fflush(stdout);

  if (const wchar_t* root = _wgetenv(L"ZOLVI_PROBE_SYSTEMROOT")) SetEnvironmentVariableW(L"SYSTEMROOT", root);
  const auto package = platform::environment_variable("ZOLVI_PROBE_PACKAGE");
  if (!package) {
    std::fputs("ZOLVI_PROBE_PACKAGE is not set\n", stderr);
    return 2;
  }
  std::ifstream in(*package, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  nlohmann::json settings = {{"endpoints", nlohmann::json::array({"https://localhost/updates"})},
                             {"pubkey", "unused"},
                             {"windows", nlohmann::json::object()}};
  if (auto mode = platform::environment_variable("ZOLVI_PROBE_MODE"))
    settings["windows"]["installMode"] = *mode;
  if (auto extra = platform::environment_variable("ZOLVI_PROBE_INSTALLER_ARGS"))
    settings["windows"]["installerArgs"] = nlohmann::json::parse(*extra);
  auto config = updater::read_updater_config(settings);
  if (!config) {
    std::fprintf(stderr, "settings: %s\n", config.error().c_str());
    return 2;
  }

  auto address = Url::parse("https://localhost/releases/zolvi-0.3.0");
  if (!address) return 2;
  updater::ReleaseHandle release{.current_version = "0.2.0",
                                 .version = "0.3.0",
                                 .download_url = *address,
                                 .app_name = "Zolvi",
                                 .config = *config,
                                 .installer_args = config->installer_args()};
  updater::UpdaterContext app;
  app.process_args = arguments;
  app.pre_exit_cleanup = [] { std::fputs("cleaned up\n", stdout); };
  Status handed = updater::hand_off_installer(app, release, bytes);
  std::fprintf(stderr, "%s\n", handed.ok() ? "the hand-off returned" : handed.error().c_str());
  return 1;
}
