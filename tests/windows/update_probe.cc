// Runs the updater's check against one update server and downloads the
// release it finds, as the check and download operations do (on a transfer
// loop, the signature check after the transfer), and prints the
// outcome as one JSON object: {"check": "none"}, {"check": <failure>},
// {"version", "download": <failure>} or {"version", "bytes", "size"} with the
// downloaded bytes in Base64. The server's certificate is trusted as the
// client trusts it: the system's roots, or the file SSL_CERT_FILE names.
//
//   update_probe.exe <endpoint template> <Base64 of the minisign public key>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "base/base64.h"
#include "bridge/testing/test_tasks.h"
#include "platform/command_line.h"
#include "platform/executable_path.h"
#include "updater/check_options.h"
#include "updater/download.h"
#include "updater/testing/run_to_end.h"
#include "updater/transfer_loop.h"
#include "updater/update_checker.h"
#include "updater/updater_config.h"

int main(int argc, char** argv) {
  using namespace zolvi;
  using json = nlohmann::json;
  const auto arguments = platform::command_line_arguments(argc, argv);
  if (arguments.size() != 3) return 2;
  auto print = [](const json& outcome) {
    const std::string text = outcome.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  };

  auto config =
      updater::read_updater_config({{"endpoints", json::array({arguments[1]})}, {"pubkey", arguments[2]}});
  if (!config) return print({{"settings", config.error()}});
  auto version = Version::parse("0.2.0");
  updater::UpdaterContext context{.config = *config,
                                  .version = *version,
                                  .name = "Zolvi",
                                  .process_args = arguments,
                                  .pre_exit_cleanup = {},
                                  .executable_path = [] { return platform::current_executable_path(); },
                                  .limits = {}};
  auto options = updater::read_check_options(json::object());
  if (!options) return print({{"options", options.error()}});
  auto checker = updater::UpdateChecker::build(context, *options);
  if (!checker) return print({{"check", checker.error()}});
  bridge::testing::TestTasks tasks;
  updater::TransferLoop transfers(tasks.schedule());
  auto found = updater::testing::check_to_end(*checker, transfers);
  if (!found) return print({{"check", found.error()}});
  if (!*found) return print({{"check", "none"}});

  const updater::ReleaseHandle& release = **found;
  auto bytes = updater::testing::download_to_end(transfers, release, {}, {});
  if (!bytes) return print({{"version", release.version}, {"download", bytes.error()}});
  return print(
      {{"version", release.version}, {"size", bytes->size()}, {"bytes", base64::encode(bytes->bytes())}});
}
