// Reads an update server's release reply (already parsed as JSON) into a
// ReleaseInfo. Members are read in ascending byte order of their keys, as the
// parsed value keeps them, and the first failure is the result. Failure texts
// are the ones the page sees, e.g. "missing field `version`",
// "invalid type: integer `5`, expected a string" or
// "the `url` field was not set on the updater response".
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "base/result.h"
#include "base/url.h"
#include "base/version.h"
#include "updater/rfc3339.h"

namespace zolvi::updater {

// One downloadable build: where to fetch it and its minisign signature text.
struct PlatformEntry {
  Url url;
  std::string signature;
};

// Platform key ("windows-x86_64-nsis") to build, in ascending key order.
using PlatformTable = std::map<std::string, PlatformEntry>;

struct ReleaseInfo {
  Version version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // One build for every platform, or a table of builds by platform key.
  std::variant<PlatformEntry, PlatformTable> platforms;
};

Result<ReleaseInfo> read_release(const nlohmann::json& reply);

}  // namespace zolvi::updater
