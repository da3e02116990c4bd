// The page's options for one update check: extra request headers, a time
// limit, a proxy, a target word in place of the system word, and whether older
// releases count. Plain values, read once per check when its call arrives.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/http_header.h"
#include "base/result.h"
#include "base/url.h"
#include "base/version.h"

namespace zolvi::updater {

struct UpdateCheckOptions {
  HttpHeaders headers;  // names in lower case, each name at most once, in order
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<Url> proxy;
  std::optional<std::string> target;  // replaces the system word; the only key looked up
  NewerTest newer_test = NewerTest::kStrictlyGreater;
};

// Reads the check's argument object: `headers` ([name, value] pairs; a later
// pair replaces an earlier one of the same name), `timeout` (ms), `proxy`,
// `target` and `allowDowngrades`. Fails with "invalid HTTP header name",
// "failed to parse header value" or the URL parser's message for `proxy`.
// Members of the wrong JSON type (which the bridge refuses before this) fail
// with "invalid type for `<key>`".
Result<UpdateCheckOptions> read_check_options(const nlohmann::json& args);

// A time limit in milliseconds as the HTTP client takes it: values beyond
// what a duration holds are clamped.
std::chrono::milliseconds milliseconds_from(std::uint64_t ms);

}  // namespace zolvi::updater
