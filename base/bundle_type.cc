#include "base/bundle_type.h"

#include <cstddef>
#include <string>

namespace zolvi {
namespace {

constexpr std::size_t kMarkerLength = 27;

// The packaging marker. Packaging finds the prefix in the executable and
// overwrites the three letters after it; `volatile` keeps the compiler from
// folding the compiled-in letters into the code that reads them. Unused bytes
// after the marker stay zero so that a shortened marker reads as shorter.
[[gnu::used]] volatile const char kPackagingMarker[kMarkerLength + 5] = "__ZOLVI_BUNDLE_MARKER_v1NSS";

static_assert(kPackagingMarkerPrefix.size() == 24);

}  // namespace

std::string_view bundle_type_name(BundleType type) {
  switch (type) {
    case BundleType::kDeb:
      return "deb";
    case BundleType::kRpm:
      return "rpm";
    case BundleType::kAppImage:
      return "appimage";
    case BundleType::kMsi:
      return "msi";
    case BundleType::kNsis:
      return "nsis";
    case BundleType::kUnknown:
      break;
  }
  return "unknown";
}

BundleType bundle_type_from_marker(std::string_view marker) {
  if (marker.size() != kMarkerLength || !marker.starts_with(kPackagingMarkerPrefix))
    return BundleType::kUnknown;
  std::string_view code = marker.substr(kPackagingMarkerPrefix.size());
  if (code == "DEB") return BundleType::kDeb;
  if (code == "RPM") return BundleType::kRpm;
  if (code == "APP") return BundleType::kAppImage;
  if (code == "MSI") return BundleType::kMsi;
  if (code == "NSS") return BundleType::kNsis;
  return BundleType::kUnknown;
}

BundleType current_bundle_type() {
  std::string marker;
  for (std::size_t i = 0; i < sizeof kPackagingMarker && kPackagingMarker[i] != '\0'; ++i)
    marker += kPackagingMarker[i];
  return bundle_type_from_marker(marker);
}

}  // namespace zolvi
