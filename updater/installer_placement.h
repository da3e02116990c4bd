// Placing a release's verified bytes on disk as an installer: a fresh private
// folder in the user's temporary folder, and in it the setup program or
// package itself, or what a zip archive holds. The folder stays afterwards:
// the installer runs from it after the client has ended. A failure leaves no
// partly written file and no empty folder (entries an archive had already
// given stay, with their folder). Any thread; touches only the folder it
// creates.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi::updater {

enum class InstallerKind { kNsisSetup, kMsiPackage };

struct PlacedInstaller {
  InstallerKind kind;
  std::string path;         // the installer file
  std::string quoted_path;  // packages only: the path in double quotes, for msiexec
};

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

// The parts, for tests and for the hand-off's own use.

// How many names the folder creation tries before it gives up. With 62^6
// names a single collision is already unlikely; this many in a row means
// something other than chance holds the names, and trying on would not help.
inline constexpr int kFolderNameAttempts = 64;

// Six characters from A-Z, a-z and 0-9, each drawn uniformly by libsodium's
// system random source.
std::string random_folder_suffix();

// Creates the private folder `prefix` + draw_suffix() inside `temp_root`,
// drawing again while the name exists, at most kFolderNameAttempts times.
// Returns its path.
Result<std::string> create_fresh_folder(const std::string& temp_root, std::string_view prefix,
                                        const std::function<std::string()>& draw_suffix);

// Refuses an archive entry name that could lead anywhere but to a new entry
// below the extraction folder, on Windows as on Linux: empty, absolute or
// with a drive letter; "." or ".." or empty components; a backslash; ':' and
// the other characters Windows forbids in names, control characters; a
// component ending in "." or " "; a Windows device name such as "CON" or
// "nul.txt". Names are "/"-separated UTF-8; a final "/" marks a folder.
// Fails with "invalid Zip archive: Invalid file path".
Status check_archive_entry_name(std::string_view name);

// The installer kind that a file name's extension asks for: exactly "exe" or
// "msi" after the last "." (not a leading one); none for any other name.
std::optional<InstallerKind> installer_kind_for_name(std::string_view name);

}  // namespace zolvi::updater
