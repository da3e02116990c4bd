// The updater settings: where releases are published, the key their
// signatures are checked against, the Windows installer settings and three
// switches that weaken transport security (all off in the shipped build).
// Built once at start-up from the compiled-in values and checked there; the
// value is then read-only and may be copied to any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "updater/signed_release.h"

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
  // Whether a release's signature must name its version (signed_release.h).
  SignedVersion signed_version = SignedVersion::kRequired;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;

  // The install mode in effect: the configured one, else passive.
  InstallMode install_mode() const;
  // The configured installer arguments, else none.
  std::vector<std::string> installer_args() const;
};

// Fails with "The configured updater endpoint must use a secure protocol like
// `https`." for an endpoint that is not https, unless insecure transport is
// allowed.
Status check_updater_config(const UpdaterConfig& config);

// The settings of the shipped program: the compiled-in endpoint, public key
// and signed-version rule, install mode "passive", every switch off. Fails with the URL parser's
// message for an endpoint that does not parse (a build fault).
Result<UpdaterConfig> shipped_updater_config();

// Settings given as JSON, for programs that take them from outside (the
// Windows probes and the benches): camelCase keys, unknown keys ignored, the
// signed version required, then check_updater_config(). Failures: "missing field `pubkey`", JSON type
// messages such as "invalid type: integer `1`, expected a string", the URL
// parser's message for an endpoint, and check_updater_config()'s.
Result<UpdaterConfig> read_updater_config(const nlohmann::json& settings);

}  // namespace zolvi::updater
