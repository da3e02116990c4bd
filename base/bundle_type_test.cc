/*
 * Checks how marker texts map to packaging kinds and names, then reads the marker of the test
 * program itself.
 */
#include "base/bundle_type.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvi {
namespace {

TEST(BundleType, DecodesEveryPackagingCode) {
  struct {
    std::string code;
    BundleType type;
    std::string_view name;
  } cases[] = {
      {"DEB", BundleType::kDeb, "deb"},           {"RPM", BundleType::kRpm, "rpm"},
      {"APP", BundleType::kAppImage, "appimage"}, {"MSI", BundleType::kMsi, "msi"},
      {"NSS", BundleType::kNsis, "nsis"},
  };
  for (const auto& c : cases) {
    std::string marker = std::string(kPackagingMarkerPrefix) + c.code;
    EXPECT_EQ(bundle_type_from_marker(marker), c.type) << marker;
    EXPECT_EQ(bundle_type_name(c.type), c.name);
  }
  EXPECT_EQ(bundle_type_name(BundleType::kUnknown), "unknown");
}

TEST(BundleType, ReadsAnyOtherMarkerAsUnknown) {
  const std::string prefix(kPackagingMarkerPrefix);
  // These miss by length, letter case, code or prefix. The one starting with "X" drops the
  // prefix's first character, so it keeps the right length of 27 and only the prefix comparison
  // can refuse it.
  const std::string markers[] = {
      "",
      prefix,
      prefix + "NS",
      prefix + "NSSS",
      prefix + "nss",
      prefix + "EXE",
      prefix + "NSS\n",
      std::string("X").append(prefix, 1) + "NSS",
      "__ZOLVI_BUNDLE_MARKER_v2NSS",
      std::string(27, 'N'),
  };
  for (const auto& marker : markers)
    EXPECT_EQ(bundle_type_from_marker(marker), BundleType::kUnknown) << "marker: " << marker;
}

// Holds only while the test program's own marker is unpatched.
TEST(BundleType, ThisBuildIsMarkedNsis) { EXPECT_EQ(current_bundle_type(), BundleType::kNsis); }

}  // namespace
}  // namespace zolvi
