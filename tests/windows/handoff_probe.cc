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
// made of it.
#include <windows.h>

#include <cstdio>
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

int main(int argc, char** argv) {
  using namespace zolvi;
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
