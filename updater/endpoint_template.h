// Turns an update endpoint template into the address of one request by
// filling in its placeholders: {{current_version}}, {{target}}, {{arch}} and
// {{bundle_type}}, in their percent-encoded spelling (as a URL path keeps
// them) and in their plain one (as a query keeps them).
#pragma once

#include <string>
#include <string_view>

#include "base/bundle_type.h"
#include "base/result.h"
#include "base/url.h"
#include "base/version.h"

namespace zolvi::updater {

// `version` is written in canonical form with bytes 0-31, 127, "+" and
// 128-255 percent-encoded; the other values go in as they are. Fails with the
// URL parser's message when the filled-in text is not a URL.
Result<Url> fill_endpoint_template(const Url& endpoint, const Version& version, std::string_view target,
                                   std::string_view arch, BundleType bundle);

// The percent-encoding applied to the version text, exposed for tests.
std::string encode_version_for_address(std::string_view canonical_version);

}  // namespace zolvi::updater
