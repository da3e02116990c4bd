// The packaging kind of the running executable. Packaging a build patches the
// last three characters of a 27-character marker compiled into the executable
// (kPackagingMarkerPrefix followed by "DEB", "RPM", "APP", "MSI" or "NSS"); a
// build that nobody patched keeps the "NSS" it is compiled with.
#pragma once

#include <string_view>

namespace zolvi {

enum class BundleType { kDeb, kRpm, kAppImage, kMsi, kNsis, kUnknown };

// The fixed first 24 characters of the packaging marker.
inline constexpr std::string_view kPackagingMarkerPrefix = "__ZOLVI_BUNDLE_MARKER_v1";

// "deb", "rpm", "appimage", "msi", "nsis" or "unknown": the word used in
// update addresses and platform keys.
std::string_view bundle_type_name(BundleType type);

// Decodes a marker text; any other length, prefix or code gives kUnknown.
BundleType bundle_type_from_marker(std::string_view marker);

// The packaging kind of this executable, read from its marker.
BundleType current_bundle_type();

}  // namespace zolvi
