// The update check: asks the update endpoints, in order, for the latest
// release and decides whether it is an update for the running executable.
//
//   auto options = read_check_options(args);          // the page's options
//   auto checker = UpdateChecker::build(app, *options);
//   auto found = checker->check();                    // none, or a handle
//
// Every check builds its own checker and HTTP clients; nothing carries over.
// Calls block on the network and belong on a background thread; the values
// here may be moved between threads. Failures are the texts the page sees.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "updater/bundle_type.h"
#include "updater/http_client.h"
#include "updater/release_reader.h"
#include "updater/rfc3339.h"
#include "updater/updater_config.h"
#include "updater/version.h"

namespace zolvi::updater {

// The operating-system word in addresses and platform keys: this is the
// Windows client on every build.
inline constexpr std::string_view kUpdaterOs = "windows";

// "x86_64", "x86", "arm" or "aarch64" for the processor this build runs on;
// none on any other.
std::optional<std::string_view> updater_arch();

// What the running application gives every check; read-only, shared.
struct AppContext {
  UpdaterConfig config;
  Version version;   // the application's version
  std::string name;  // the application's name
  // The running process's command-line arguments, passed on to the installer.
  std::vector<std::string> process_args;
  // The shell's pre-exit clean-up, run before the installer takes over.
  std::function<void()> pre_exit_cleanup;
  // The running executable's path, or the system's failure to give it.
  std::function<Result<std::string>()> executable_path;
  BundleType bundle = current_bundle_type();
};

// The page's options for one check, after validation.
struct UpdateCheckOptions {
  HttpHeaders headers;  // names in lower case, each name at most once, in order
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<Url> proxy;
  std::optional<std::string> target;  // replaces "windows"; the only key looked up
  NewerTest newer_test = NewerTest::kStrictlyGreater;
};

// Reads the check's argument object: `headers` ([name, value] pairs; a later
// pair replaces an earlier one of the same name), `timeout` (ms), `proxy`,
// `target` and `allowDowngrades`. Fails with "invalid HTTP header name",
// "failed to parse header value" or the URL parser's message for `proxy`.
// Members of the wrong JSON type (which the bridge refuses before this) fail
// with "invalid type for `<key>`".
Result<UpdateCheckOptions> read_check_options(const nlohmann::json& args);

// A release found by a check, with everything its download and installation
// need. Carries no time limit: a check's `timeout` does not bound the
// download.
struct ReleaseHandle {
  std::string current_version = {};  // canonical
  std::string version = {};          // canonical, without the reply's "v"
  std::optional<DateTime> date = std::nullopt;
  std::optional<std::string> notes = std::nullopt;
  nlohmann::json raw_json = nullptr;  // the reply as read
  Url download_url;
  std::string signature = {};
  std::string target = {};  // the override, or "windows"
  std::string app_name = {};
  UpdaterConfig config = {};
  HttpHeaders headers = {};  // the caller's, without the check's default Accept
  std::optional<Url> proxy = std::nullopt;
  std::vector<std::string> installer_args = {};
  std::vector<std::string> process_args = {};
  std::function<void()> pre_exit_cleanup = {};

  // The HTTP settings of a request made for this release: the check's proxy
  // and the configured TLS switches, no time limit.
  HttpClientOptions client_options() const;
};

class UpdateChecker {
 public:
  // Fails with "Updater does not have any endpoints set.", the architecture
  // text, the system's message when the executable's path is unavailable, or
  // "Failed to determine updater package extract path." for a path without a
  // folder.
  static Result<UpdateChecker> build(const AppContext& app, UpdateCheckOptions options);

  // Runs the check: none when there is no update. Blocks on the network.
  Result<std::optional<ReleaseHandle>> check() const;

  std::string_view arch() const { return arch_; }
  const std::string& executable_folder() const { return executable_folder_; }
  const UpdateCheckOptions& options() const { return options_; }

 private:
  UpdateChecker(AppContext app, UpdateCheckOptions options, std::string_view arch, std::string folder)
      : app_(std::move(app)),
        options_(std::move(options)),
        arch_(arch),
        executable_folder_(std::move(folder)) {}

  // The request headers: the caller's, plus Accept "application/json" unless
  // the caller named one.
  HttpHeaders request_headers() const;

  AppContext app_;  // this check's own copy of the settings
  UpdateCheckOptions options_;
  std::string_view arch_;
  std::string executable_folder_;
};

// The check operation's answer for a found release, in this member order:
// rid, currentVersion, version, date (RFC 3339 or null), body (or null),
// rawJson (every object's members in ascending key order). Fails with
// "Failed to format date" for a date that cannot be written in RFC 3339.
Result<nlohmann::ordered_json> update_metadata(std::uint32_t rid, const ReleaseHandle& release);

}  // namespace zolvi::updater
