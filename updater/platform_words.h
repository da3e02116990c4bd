// The words this build names its platform with in update addresses and
// release replies. Pure functions; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "base/bundle_type.h"

namespace zolvi::updater {

// The operating-system word in addresses and platform keys: "windows", for
// this is the Windows client on every build, except "linux" for a build
// packaged as a Linux .deb, which is a Linux program and must never be
// offered a Windows installer.
std::string_view updater_os(BundleType bundle);

// "x86_64", "x86", "arm" or "aarch64" for the processor this build runs on;
// none on any other.
std::optional<std::string_view> updater_arch();

}  // namespace zolvi::updater
