/*
 * Exercises the two ways to obtain updater settings: JSON passed to read_updater_config() and the
 * compiled-in values from shipped_updater_config(). The JSON tests go from a minimal record
 * through full ones to refusals, whose messages are compared whole. Since the reader ends with
 * check_updater_config(), the https rule is tested through it as well. The tests share no state.
 */
#include "updater/updater_config.h"

#include <gtest/gtest.h>

#include "base/build_settings.h"

namespace zolvi::updater {
namespace {

using nlohmann::json;

// Compared whole, backticks included, so rewording the message in check_updater_config() means
// changing it here too.
constexpr std::string_view kInsecure =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Only `pubkey` has to be present. An empty endpoint list is accepted, and the key is taken as
// plain text: "key" passes here although it is no usable public key.
TEST(UpdaterConfig, ReadsDefaultsFromAMinimalRecord) {
  auto config = read_updater_config(json::parse(R"({"pubkey": "key"})"));
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_TRUE(config->endpoints.empty());
  EXPECT_EQ(config->pubkey, "key");
  // The reader leaves `windows` unset instead of filling in a default record; install_mode() and
  // installer_args() supply the defaults when asked.
  EXPECT_FALSE(config->windows.has_value());
  EXPECT_EQ(config->install_mode(), InstallMode::kPassive);
  EXPECT_TRUE(config->installer_args().empty());
  EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config->dangerous_accept_invalid_certs);
  EXPECT_FALSE(config->dangerous_accept_invalid_hostnames);
  EXPECT_EQ(config->signed_version, SignedVersion::kRequired);
}

TEST(UpdaterConfig, ReadsCamelCaseKeysAndIgnoresOthers) {
  // One record covers nested keys, two of the three switches, and an unknown key at the top level
  // ("unknown") and inside `windows` ("other").
  for (const char* text : {
           R"({"endpoints": ["https://a/{{target}}", "HTTPS://B/x?v={{current_version}}"], "pubkey": "k",
               "windows": {"installMode": "quiet", "installerArgs": ["/D=C:\\x", "--y"], "other": 0},
               "dangerousAcceptInvalidCerts": true, "dangerousAcceptInvalidHostnames": true,
               "unknown": {"ignored": 1}})",
       }) {
    auto config = read_updater_config(json::parse(text));
    ASSERT_TRUE(config.ok()) << text << ": " << config.error();
    ASSERT_EQ(config->endpoints.size(), 2u);
    // URL parsing percent-encodes braces in a path but leaves them alone in a query, so a
    // placeholder is stored in two spellings: `%7B%7Btarget%7D%7D` here, `{{current_version}}` in
    // the next endpoint.
    EXPECT_EQ(config->endpoints[0].href(), "https://a/%7B%7Btarget%7D%7D");
    EXPECT_EQ(config->endpoints[1].href(), "https://b/x?v={{current_version}}");
    EXPECT_EQ(config->install_mode(), InstallMode::kQuiet);
    // The JSON escape and the C++ escape both stand for one backslash, so the argument is /D=C:\x
    // on each side.
    EXPECT_EQ(config->installer_args(), (std::vector<std::string>{"/D=C:\\x", "--y"}));
    EXPECT_TRUE(config->dangerous_accept_invalid_certs);
    EXPECT_TRUE(config->dangerous_accept_invalid_hostnames);
    // The switch left out of the record stays off although the other two are on: each is read on
    // its own.
    EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
  }
}

TEST(UpdaterConfig, ReadsEachInstallMode) {
  // The last two rows reach passive by different routes: `{}` gives a windows record with its
  // default mode, null gives no record, and install_mode() falls back.
  struct {
    const char* windows;
    InstallMode mode;
  } cases[] = {
      {R"({"installMode": "basicUi"})", InstallMode::kBasicUi},
      {R"({"installMode": "quiet"})", InstallMode::kQuiet},
      {R"({"installMode": "passive"})", InstallMode::kPassive},
      {R"({})", InstallMode::kPassive},
      {R"(null)", InstallMode::kPassive},
  };
  for (const auto& c : cases) {
    json settings = {{"pubkey", "k"}, {"windows", json::parse(c.windows)}};
    auto config = read_updater_config(settings);
    ASSERT_TRUE(config.ok()) << c.windows << ": " << config.error();
    EXPECT_EQ(config->install_mode(), c.mode) << c.windows;
  }
  // Round trip: the name install_mode_name() gives for a mode must be one the reader accepts and
  // maps back to the same mode.
  for (auto mode : {InstallMode::kBasicUi, InstallMode::kQuiet, InstallMode::kPassive}) {
    json settings = {{"pubkey", "k"}, {"windows", {{"installMode", install_mode_name(mode)}}}};
    EXPECT_EQ(read_updater_config(settings).value().install_mode(), mode);
  }
}

TEST(UpdaterConfig, RefusesWithExactTexts) {
  // The rows also fix the order of checks. An http endpoint without a `pubkey` reports the missing
  // field, so the transport rule runs only on a complete record. Null is refused for `pubkey`,
  // `endpoints`, the switches and `installMode`, although `windows` itself may be null. Mode names
  // are case-sensitive ("Passive" fails), and port 70000 fails in the URL parser because ports end
  // at 65535.
  struct {
    const char* settings;
    std::string_view error;
  } cases[] = {
      {R"(null)", "invalid type: null, expected a map"},
      {R"({})", "missing field `pubkey`"},
      {R"({"endpoints": ["http://insecure/"]})", "missing field `pubkey`"},
      // A faulty member is reported before a missing one.
      {R"({"dangerousAcceptInvalidCerts": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"endpoints": [5]})", "invalid type: integer `5`, expected a URL string"},
      {R"({"pubkey": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"pubkey": null})", "invalid type: null, expected a string"},
      {R"({"pubkey": "k", "endpoints": "https://a/"})",
       "invalid type: string \"https://a/\", expected a sequence"},
      {R"({"pubkey": "k", "endpoints": null})", "invalid type: null, expected a sequence"},
      {R"({"pubkey": "k", "endpoints": [5]})", "invalid type: integer `5`, expected a URL string"},
      {R"({"pubkey": "k", "endpoints": ["/api/updates"]})",
       "invalid value: string \"/api/updates\", expected a URL: relative URL without a base"},
      {R"({"pubkey": "k", "endpoints": ["https://a:70000/"]})",
       "invalid value: string \"https://a:70000/\", expected a URL: invalid port number"},
      {R"({"pubkey": "k", "dangerousAcceptInvalidCerts": "yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"pubkey": "k", "dangerousInsecureTransportProtocol": 1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"pubkey": "k", "dangerousAcceptInvalidHostnames": null})",
       "invalid type: null, expected a boolean"},
      {R"({"pubkey": "k", "windows": 5})", "invalid type: integer `5`, expected a map"},
      {R"({"pubkey": "k", "windows": {"installMode": "silent"}})",
       "unknown variant `silent`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": "k", "windows": {"installMode": "Passive"}})",
       "unknown variant `Passive`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": "k", "windows": {"installMode": null}})", "invalid type: null, expected a string"},
      {R"({"pubkey": "k", "windows": {"installerArgs": "/S"}})",
       "invalid type: string \"/S\", expected a sequence"},
      {R"({"pubkey": "k", "windows": {"installerArgs": ["/S", 1]}})",
       "invalid type: integer `1`, expected a string"},
      // Endpoints must be https unless insecure transport is allowed.
      {R"({"pubkey": "k", "endpoints": ["http://a/"]})", kInsecure},
      {R"({"pubkey": "k", "endpoints": ["https://a/", "http://b/"]})", kInsecure},
      {R"({"pubkey": "k", "endpoints": ["wss://a/"]})", kInsecure},
      {R"({"pubkey": "k", "endpoints": ["https+x://a/"]})", kInsecure},
      {R"({"pubkey": "k", "endpoints": ["http://a/"], "dangerousInsecureTransportProtocol": false})",
       kInsecure},
  };
  for (const auto& c : cases) {
    auto config = read_updater_config(json::parse(c.settings));
    // Stops at the first accepted record, since a successful result has no error to compare; the
    // message names the record.
    ASSERT_FALSE(config.ok()) << "accepted: " << c.settings;
    EXPECT_EQ(config.error(), c.error) << "settings: " << c.settings;
  }
}

TEST(UpdaterConfig, AllowsInsecureEndpointsOnlyWhenToldTo) {
  // Three ways to pass: an upper-case scheme, which parsing has lower-cased before the rule looks
  // at it; an empty list, which has nothing to check; and plain http with the switch on.
  for (const char* text : {
           R"({"pubkey": "k", "endpoints": ["HTTPS://a/", "https://b/"]})",
           R"({"pubkey": "k", "endpoints": []})",
           R"({"pubkey": "k", "endpoints": ["http://a/"], "dangerousInsecureTransportProtocol": true})",
       }) {
    auto config = read_updater_config(json::parse(text));
    EXPECT_TRUE(config.ok()) << text << ": " << config.error();
  }
}

TEST(UpdaterConfig, TheShippedSettingsAreTheCompiledInValues) {
  auto config = shipped_updater_config();
  ASSERT_TRUE(config.ok()) << config.error();
  ASSERT_EQ(config->endpoints.size(), 1u);
  // Both sides are parsed addresses, because parsing may rewrite the compiled-in text, as it does
  // with braces in a path.
  EXPECT_EQ(config->endpoints[0], Url::parse(settings::kUpdateEndpoint).value());
  EXPECT_EQ(config->pubkey, settings::kUpdaterPubkey);
  // Catches a key cut short or with a stray line break. 152 is a multiple of 4, as padded base64
  // must be, and stands for 112 to 114 bytes.
  EXPECT_EQ(config->pubkey.size(), 152u);
  // Asserted separately because install_mode() would answer passive even without a windows record.
  ASSERT_TRUE(config->windows.has_value());
  EXPECT_EQ(config->install_mode(), InstallMode::kPassive);
  EXPECT_TRUE(config->installer_args().empty());
  EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(config->dangerous_accept_invalid_certs);
  EXPECT_FALSE(config->dangerous_accept_invalid_hostnames);
  // Every release is made by scripts/release, which signs the version; test
  // builds keep the shipped rule.
  EXPECT_EQ(config->signed_version, SignedVersion::kRequired);
  // The plug-in's set-up runs this same check and fails if it does, so the shipped values have to
  // pass it.
  EXPECT_TRUE(check_updater_config(*config).ok());
}

}  // namespace
}  // namespace zolvi::updater
