// An installer as the hand-off starts it: a setup program or a package, and
// where it was placed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zolvi::updater {

enum class InstallerKind { kNsisSetup, kMsiPackage };

struct PlacedInstaller {
  InstallerKind kind;
  std::string path;         // the installer file
  std::string quoted_path;  // packages only: the path in double quotes, for msiexec
};

// The installer kind that a file name's extension asks for: exactly "exe" or
// "msi" after the last "." (not a leading one); none for any other name.
std::optional<InstallerKind> installer_kind_for_name(std::string_view name);

}  // namespace zolvi::updater
