// The updater of an installed client, standing in for zolvi.exe (which needs
// a WebView2 runtime that Wine lacks): the check, the download with its
// signature check, and the installer hand-off, as the page's
// downloadAndInstall runs them. Its own command line is the client's, passed
// on to the installer; its version is the build's and its packaging kind is
// its marker's (the test marks a copy msi with the release tool).
//
//   ZOLVI_PROBE_ENDPOINT=<endpoint template> ZOLVI_PROBE_PUBKEY=<Base64 of the
//   minisign public key> update_loop_probe.exe [client arguments...]
//
// On success the hand-off ends the process with status 0; otherwise the
// failing step and its text go to standard output as one JSON object and the
// status is 1.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "base/client_version.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/executable_path.h"
#include "updater/check_options.h"
#include "updater/download.h"
#include "updater/installer_handoff.h"
#include "updater/update_checker.h"
#include "updater/updater_config.h"

int main(int argc, char** argv) {
  using namespace zolvi;
  using json = nlohmann::json;
  auto fail = [](const char* step, const std::string& text) {
    const std::string line = json{{step, text}}.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 1;
  };
  const auto endpoint = platform::environment_variable("ZOLVI_PROBE_ENDPOINT");
  const auto pubkey = platform::environment_variable("ZOLVI_PROBE_PUBKEY");
  if (!endpoint || !pubkey) return fail("settings", "ZOLVI_PROBE_ENDPOINT and ZOLVI_PROBE_PUBKEY must be set");

  // The shipped settings but for the endpoint and the key: install mode passive.
  auto config = updater::read_updater_config({{"endpoints", json::array({*endpoint})}, {"pubkey", *pubkey}});
  if (!config) return fail("settings", config.error());
  auto version = Version::parse(settings::kClientVersion);
  if (!version) return fail("settings", version.error());
  updater::UpdaterContext context{.config = *config,
                                  .version = *version,
                                  .name = "Zolvi",
                                  .process_args = platform::command_line_arguments(argc, argv),
                                  .pre_exit_cleanup = {},
                                  .executable_path = [] { return platform::current_executable_path(); },
                                  .limits = {}};
  auto options = updater::read_check_options(json::object());
  if (!options) return fail("options", options.error());
  auto checker = updater::UpdateChecker::build(context, *options);
  if (!checker) return fail("check", checker.error());
  auto found = checker->check();
  if (!found) return fail("check", found.error());
  if (!*found) return fail("check", "no update");

  const updater::ReleaseHandle& release = **found;
  auto bytes = updater::download_release(release, {}, {});
  if (!bytes) return fail("download", bytes.error());
  Status handed = updater::hand_off_installer(context, release, bytes->bytes());
  return fail("install", handed.ok() ? "the hand-off returned" : handed.error());
}
