// Placing a release's verified bytes on disk as an installer: a fresh private
// folder in the user's temporary folder, and in it the setup program or
// package itself, or what a zip archive holds. The folder stays afterwards:
// the installer runs from it after the client has ended. A failure leaves no
// partly written file and no empty folder (entries an archive had already
// given stay, with their folder). Any thread; touches only the folder it
// creates.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/installer_file.h"

namespace zolvi::updater {

// What stands between "<product>-<version>" and the random part in the name
// of an updater folder.
inline constexpr std::string_view kUpdaterFolderMark = "-updater-";

// Places `verified` (see installer_format.h) under `temp_root`:
// 1. creates the folder "<product>-<version>-updater-XXXXXX", X drawn at
//    random from A-Z, a-z and 0-9, new and private to the user;
// 2. writes a setup program or package as "<product>-<version>-installer.exe"
//    or ".msi" (a partly written file is removed again), or extracts every
//    entry of a zip archive, all names checked before anything is written,
//    and takes the first top-level regular file, in the folder's listing
//    order, whose extension is exactly "exe" or "msi".
// Failures: "invalid updater binary format"; "too many temporary files exist
// at path <temp_root in quotes>"; the system's error text followed by " at
// path " and the path; the system's error text when the folder cannot be
// listed; "invalid Zip archive: <detail>", "unsupported Zip archive:
// <detail>" or "i/o error" for an archive, among them "unsupported Zip
// archive: Unpacks to more than <n> bytes" for one that would unpack to more
// than 8 times its size and more than 64 MiB (the part of an entry written
// before is removed again); "binary for the current target not found in the
// archive". `product` and `version` must be usable in a file
// name, as the product name and every canonical version are.
Result<PlacedInstaller> place_installer(std::span<const std::uint8_t> verified, std::string_view product,
                                        std::string_view version, const std::string& temp_root);

}  // namespace zolvi::updater
