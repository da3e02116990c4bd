#include "updater/updater_config.h"

#include <array>

#include "base/build_settings.h"
#include "updater/json_expect.h"

namespace zolvi::updater {
namespace {

namespace je = json_expect;
using nlohmann::json;

// Tracks which fields were given, so that a key and its alias count as one
// field given twice.
class SeenFields {
 public:
  Status mark(std::string_view field) {
    for (const auto& seen : seen_)
      if (seen == field) return je::duplicate_field(field);
    seen_.emplace_back(field);
    return {};
  }
  bool has(std::string_view field) const {
    for (const auto& seen : seen_)
      if (seen == field) return true;
    return false;
  }

 private:
  std::vector<std::string_view> seen_;
};

// The camelCase name of a key, resolving kebab-case aliases; `aliases` lists
// [alias, name] pairs of the record being read.
template <std::size_t N>
std::string_view field_name(std::string_view key,
                            const std::array<std::pair<std::string_view, std::string_view>, N>& aliases) {
  for (const auto& [alias, name] : aliases)
    if (key == alias) return name;
  return key;
}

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
  for (InstallMode mode : {InstallMode::kBasicUi, InstallMode::kQuiet, InstallMode::kPassive})
    if (text == install_mode_name(mode)) return mode;
  return make_error("unknown variant `" + text + "`, expected one of `basicUi`, `quiet`, `passive`");
}

Result<UpdaterWindowsConfig> read_windows(const json& value) {
  if (!value.is_object()) return je::invalid_type(value, "a map");
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kAliases = {{
      {"install-mode", "installMode"},
      {"installer-args", "installerArgs"},
  }};
  UpdaterWindowsConfig windows;
  SeenFields seen;
  for (const auto& [key, member] : value.items()) {
    std::string_view field = field_name(key, kAliases);
    if (field != "installMode" && field != "installerArgs") continue;
    if (auto s = seen.mark(field); !s) return s.take_error();
    if (field == "installMode") {
      auto mode = read_install_mode(member);
      if (!mode) return mode.take_error();
      windows.install_mode = *mode;
    } else {
      auto args = string_list(member);
      if (!args) return args.take_error();
      windows.installer_args = std::move(*args);
    }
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

Result<UpdaterConfig> read_updater_config(const json& settings) {
  if (!settings.is_object()) return je::invalid_type(settings, "a map");
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAliases = {{
      {"dangerous-insecure-transport-protocol", "dangerousInsecureTransportProtocol"},
      {"dangerous-accept-invalid-certs", "dangerousAcceptInvalidCerts"},
      {"dangerous-accept-invalid-hostnames", "dangerousAcceptInvalidHostnames"},
  }};
  UpdaterConfig config;
  SeenFields seen;
  for (const auto& [key, value] : settings.items()) {
    std::string_view field = field_name(key, kAliases);
    if (field == "endpoints") {
      if (auto s = seen.mark(field); !s) return s.take_error();
      auto endpoints = read_endpoints(value);
      if (!endpoints) return endpoints.take_error();
      config.endpoints = std::move(*endpoints);
    } else if (field == "pubkey") {
      if (auto s = seen.mark(field); !s) return s.take_error();
      auto text = je::string(value);
      if (!text) return text.take_error();
      config.pubkey = std::move(*text);
    } else if (field == "windows") {
      if (auto s = seen.mark(field); !s) return s.take_error();
      if (value.is_null()) continue;
      auto windows = read_windows(value);
      if (!windows) return windows.take_error();
      config.windows = std::move(*windows);
    } else if (field == "dangerousInsecureTransportProtocol" || field == "dangerousAcceptInvalidCerts" ||
               field == "dangerousAcceptInvalidHostnames") {
      if (auto s = seen.mark(field); !s) return s.take_error();
      auto flag = je::boolean(value);
      if (!flag) return flag.take_error();
      if (field == "dangerousInsecureTransportProtocol")
        config.dangerous_insecure_transport_protocol = *flag;
      else if (field == "dangerousAcceptInvalidCerts")
        config.dangerous_accept_invalid_certs = *flag;
      else
        config.dangerous_accept_invalid_hostnames = *flag;
    }
  }
  if (!seen.has("pubkey")) return je::missing_field("pubkey");

  if (!config.dangerous_insecure_transport_protocol) {
    for (const auto& endpoint : config.endpoints)
      if (endpoint.scheme() != "https")
        return make_error("The configured updater endpoint must use a secure protocol like `https`.");
  }
  return config;
}

json shipped_updater_settings() {
  return json{
      {"endpoints", json::array({std::string(settings::kUpdateEndpoint)})},
      {"pubkey", std::string(settings::kUpdaterPubkey)},
      {"windows", json{{"installMode", "passive"}}},
  };
}

}  // namespace zolvi::updater
