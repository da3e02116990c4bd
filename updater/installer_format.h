// Recognising what kind of installer a release's verified bytes hold, from
// their first bytes alone. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"

namespace zolvi::updater {

enum class InstallerFormat {
  kZip,         // an archive with the installer inside
  kNsisSetup,   // a setup program (an MZ executable)
  kMsiPackage,  // a Windows Installer package (a compound file)
};

// The first rule that matches decides: "PK" followed by 03 04, 05 06 or 07 08,
// or "PK00PK" followed by 03 04, is a zip archive; "MZ" a setup program; the
// compound-file signature D0 CF 11 E0 A1 B1 1A E1 a package (nothing more of
// the file is examined). Anything else, and fewer than two bytes, fails with
// "invalid updater binary format".
Result<InstallerFormat> recognise_installer_format(std::span<const std::uint8_t> bytes);

}  // namespace zolvi::updater
