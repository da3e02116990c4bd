#include "updater/updater_config.h"

#include "base/build_settings.h"
#include "updater/json_expect.h"

namespace zolvi::updater {
namespace {

namespace je = json_expect;
using nlohmann::json;

// Stops at the first item that is not a string and drops what it has gathered: `["/S", 1]` fails
// on the 1. An empty array gives an empty list.
Result<std::vector<std::string>> string_list(const json& value) {
  if (!value.is_array()) return je::invalid_type(value, "a sequence");
  std::vector<std::string> out;
  for (const auto& item : value) {
    auto text = je::string(item);
    if (!text) return text.take_error();
    out.push_back(std::move(*text));
  }
  return out;
}

Result<InstallMode> read_install_mode(const json& value) {
  if (!value.is_string()) return je::invalid_type(value, "a string");
  const auto& text = value.get_ref<const std::string&>();
  // The match is exact and case-sensitive, so "Passive" is refused. A new mode has to be added to
  // this list and to the message below, as well as to install_mode_name().
  for (InstallMode mode : {InstallMode::kBasicUi, InstallMode::kQuiet, InstallMode::kPassive})
    if (text == install_mode_name(mode)) return mode;
  return make_error("unknown variant `" + text + "`, expected one of `basicUi`, `quiet`, `passive`");
}

Result<UpdaterWindowsConfig> read_windows(const json& value) {
  if (!value.is_object()) return je::invalid_type(value, "a map");
  UpdaterWindowsConfig windows;
  // "installMode" sorts before "installerArgs" because 'M' precedes 'e' in ASCII, so it is read
  // first. A missing key keeps the default, while a null is a type error.
  if (auto mode = value.find("installMode"); mode != value.end()) {
    auto read = read_install_mode(*mode);
    if (!read) return read.take_error();
    windows.install_mode = *read;
  }
  if (auto args = value.find("installerArgs"); args != value.end()) {
    auto read = string_list(*args);
    if (!read) return read.take_error();
    windows.installer_args = std::move(*read);
  }
  return windows;
}

Result<std::vector<Url>> read_endpoints(const json& value) {
  if (!value.is_array()) return je::invalid_type(value, "a sequence");
  std::vector<Url> out;
  for (const auto& item : value) {
    auto url = je::url(item);
    if (!url) return url.take_error();
    out.push_back(std::move(*url));
  }
  return out;
}

}  // namespace

std::string_view install_mode_name(InstallMode mode) {
  switch (mode) {
    case InstallMode::kBasicUi:
      return "basicUi";
    case InstallMode::kQuiet:
      return "quiet";
    case InstallMode::kPassive:
      break;
  }
  return "passive";
}

InstallMode UpdaterConfig::install_mode() const {
  return windows ? windows->install_mode : InstallMode::kPassive;
}

std::vector<std::string> UpdaterConfig::installer_args() const {
  return windows ? windows->installer_args : std::vector<std::string>();
}

Status check_updater_config(const UpdaterConfig& config) {
  if (config.dangerous_insecure_transport_protocol) return {};
  // An empty list passes. One endpoint with another scheme is enough to fail the whole config.
  for (const auto& endpoint : config.endpoints)
    if (endpoint.scheme() != "https")
      return make_error("The configured updater endpoint must use a secure protocol like `https`.");
  return {};
}

Result<UpdaterConfig> read_updater_config(const json& settings) {
  if (!settings.is_object()) return je::invalid_type(settings, "a map");
  // Members are read in the order the JSON object keeps them, ascending by
  // key, so the first faulty one is the one reported; a missing key last.
  UpdaterConfig config;
  // The pointers aim into the local config, so it must stay in place until the loop is done. The
  // rows are in ascending key order too.
  const std::pair<const char*, bool*> switches[] = {
      {"dangerousAcceptInvalidCerts", &config.dangerous_accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", &config.dangerous_accept_invalid_hostnames},
      {"dangerousInsecureTransportProtocol", &config.dangerous_insecure_transport_protocol},
  };
  for (const auto& [name, value] : switches) {
    auto given = settings.find(name);
    if (given == settings.end()) continue;
    auto flag = je::boolean(*given);
    if (!flag) return flag.take_error();
    *value = *flag;
  }
  if (auto endpoints = settings.find("endpoints"); endpoints != settings.end()) {
    auto read = read_endpoints(*endpoints);
    if (!read) return read.take_error();
    config.endpoints = std::move(*read);
  }
  // Kept outside the `if` because the missing-key test further down needs the iterator again.
  auto pubkey = settings.find("pubkey");
  if (pubkey != settings.end()) {
    auto key = je::string(*pubkey);
    if (!key) return key.take_error();
    config.pubkey = std::move(*key);
  }
  // Only here does null count as absent; for the other members it is a type error.
  if (auto windows = settings.find("windows"); windows != settings.end() && !windows->is_null()) {
    auto read = read_windows(*windows);
    if (!read) return read.take_error();
    config.windows = std::move(*read);
  }
  // Tested after windows, so `{"windows": 5}` reports the bad map and not the missing key.
  if (pubkey == settings.end()) return je::missing_field("pubkey");
  if (auto checked = check_updater_config(config); !checked) return checked.take_error();
  return config;
}

Result<UpdaterConfig> shipped_updater_config() {
  auto endpoint = Url::parse(settings::kUpdateEndpoint);
  if (!endpoint) return endpoint.take_error();
  return UpdaterConfig{
      .endpoints = {std::move(*endpoint)},
      .pubkey = std::string(settings::kUpdaterPubkey),
      .windows = UpdaterWindowsConfig{.install_mode = InstallMode::kPassive, .installer_args = {}},
      .signed_version = settings::kRequireSignedVersion ? SignedVersion::kRequired : SignedVersion::kOptional,
  };
}

}  // namespace zolvi::updater
