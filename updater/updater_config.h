// The updater settings: where releases are published, the key their
// signatures are checked against, the Windows installer settings and three
// switches that weaken transport security (all off in the shipped build).
// Read once at start-up from the "updater" entry of the plug-in settings; the
// value is then read-only and may be copied to any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"

namespace zolvi::updater {

// How the Windows installer shows itself while it updates.
enum class InstallMode { kBasicUi, kQuiet, kPassive };

// "basicUi", "quiet" or "passive".
std::string_view install_mode_name(InstallMode mode);

struct UpdaterWindowsConfig {
  InstallMode install_mode = InstallMode::kPassive;
  std::vector<std::string> installer_args;
};

struct UpdaterConfig {
  std::vector<Url> endpoints;                   // address templates, tried in this order
  std::string pubkey;                           // base64 of a minisign public-key file
  std::optional<UpdaterWindowsConfig> windows;  // none when absent or null
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;

  // The install mode in effect: the configured one, else passive.
  InstallMode install_mode() const;
  // The configured installer arguments, else none.
  std::vector<std::string> installer_args() const;
};

// Reads and validates the settings JSON. camelCase keys, with kebab-case
// aliases for the three switches, installMode and installerArgs; unknown keys
// are ignored. Failures: "missing field `pubkey`", "duplicate field `<key>`",
// JSON type messages such as "invalid type: integer `1`, expected a string",
// the URL parser's message for an endpoint and, for an endpoint that is not
// https (unless allowed), "The configured updater endpoint must use a secure
// protocol like `https`.".
Result<UpdaterConfig> read_updater_config(const nlohmann::json& settings);

// The settings of the shipped program, built from the compiled-in endpoint and
// public key, with install mode "passive".
nlohmann::json shipped_updater_settings();

}  // namespace zolvi::updater
