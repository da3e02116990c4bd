// Release versions: Semantic Versioning 2.0.0 texts, their canonical form and
// the order in which releases rank. Unlike plain semantic-version precedence,
// build metadata takes part in the order, so two versions compare equal only
// when they are identical in all five parts.
//
// Plain values; parse() fails with a message naming the part that is wrong,
// e.g. "invalid leading zero in minor version number".
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zolvi {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // empty when there is none
  std::vector<std::string> build;        // empty when there is none

  // Parses a version text exactly: no prefix, no spaces, nothing after it.
  static Result<Version> parse(std::string_view text);

  // "1.2.3", then "-" and the pre-release, then "+" and the build metadata.
  std::string to_string() const;

  // Release rank: numbers, then pre-release (none ranks above any), then build
  // metadata (none ranks below any). Equal only when identical.
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) = default;
};

// Which releases count as an update for the running version.
enum class NewerTest {
  kStrictlyGreater,  // only a release that ranks above the running version
  kDiffers,          // any release not identical to it, older ones included
};

bool is_newer(NewerTest test, const Version& running, const Version& release);

}  // namespace zolvi
