// Messages for JSON values of the wrong type or value, in the form every
// reader of the updater uses: "invalid type: integer `5`, expected a string",
// "invalid value: string \"x\", expected a URL: <parser message>".
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace zolvi::updater::json_expect {

// "integer `5`", "floating point `1.5`", "boolean `true`", "null",
// "string \"x\"", "sequence" or "map".
std::string describe(const nlohmann::json& value);

Error invalid_type(const nlohmann::json& value, std::string_view expected);
Error invalid_value(const nlohmann::json& value, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);

Result<std::string> string(const nlohmann::json& value);
Result<bool> boolean(const nlohmann::json& value);
// A string that parses as an absolute URL.
Result<Url> url(const nlohmann::json& value);

}  // namespace zolvi::updater::json_expect
