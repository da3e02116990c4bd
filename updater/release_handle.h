// A release found by a check, with everything its download and installation
// need, and the resource that keeps it in the calling web view's table.
// Immutable once stored: every download works on its own copy.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/http_header.h"
#include "base/result.h"
#include "base/url.h"
#include "bridge/resource_table.h"
#include "updater/http_client.h"
#include "updater/rfc3339.h"
#include "updater/updater_config.h"

namespace zolvi::updater {

// Carries no time limit: a check's `timeout` does not bound the download.
struct ReleaseHandle {
  std::string current_version = {};  // canonical
  std::string version = {};          // canonical, without the reply's "v"
  std::optional<DateTime> date = std::nullopt;
  std::optional<std::string> notes = std::nullopt;
  nlohmann::json raw_json = nullptr;  // the reply as read
  Url download_url;
  std::string signature = {};
  std::string target = {};  // the override, or the system word
  std::string app_name = {};
  UpdaterConfig config = {};
  HttpHeaders headers = {};  // the caller's, without the check's default Accept
  std::optional<Url> proxy = std::nullopt;
  std::vector<std::string> installer_args = {};
};

// The resource kind of a found release; the download and install operations
// look it up by the id the check answered with.
class ReleaseResource final : public bridge::Resource {
 public:
  explicit ReleaseResource(ReleaseHandle release) : release_(std::move(release)) {}
  const ReleaseHandle& release() const { return release_; }

 private:
  ReleaseHandle release_;
};

// The check operation's answer for a found release, in this member order:
// rid, currentVersion, version, date (RFC 3339 or null), body (or null),
// rawJson (every object's members in ascending key order). Fails with
// "Failed to format date" for a date that cannot be written in RFC 3339.
Result<nlohmann::ordered_json> update_metadata(std::uint32_t rid, const ReleaseHandle& release);

}  // namespace zolvi::updater
