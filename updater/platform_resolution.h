// Picks the one build of a release that belongs to this executable.
#pragma once

#include <optional>
#include <string_view>

#include "base/bundle_type.h"
#include "base/result.h"
#include "updater/release_reader.h"

namespace zolvi::updater {

// With `target`, the only key looked up is that text. Without it the keys are
// "<os>-<arch>-<bundle name>" (unless the bundle type is unknown), then
// "<os>-<arch>". A release with a single build always gives that build.
// Fails with "the platform `<key>` was not found in the response `platforms`
// object" or "None of the fallback platforms `[\"a\", \"b\"]` were found in
// the response `platforms` object".
Result<PlatformEntry> resolve_platform(const ReleaseInfo& release, std::string_view os, std::string_view arch,
                                       std::optional<std::string_view> target, BundleType bundle);

}  // namespace zolvi::updater
