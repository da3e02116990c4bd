// The updater folders that earlier updates left in the temporary folder. The
// installer hand-off makes "<product>-<version>-updater-XXXXXX" there for
// every installer and cannot remove it, since the installer runs from it
// after the client has ended; a later start of the client removes it once
// no installer can still be running from it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zolvi::updater {

// How long after its last change a folder is surely no installer's any
// more: a setup program or a package finishes in minutes.
inline constexpr std::chrono::hours kUpdaterFolderLifetime{1};

// Whether `name` is one the hand-off gives a folder for `product`: the
// product, "-", a version in canonical form, "-updater-" and six of A-Z, a-z
// and 0-9. Exactly, case included.
bool is_updater_folder_name(std::string_view name, std::string_view product);

// Removes, in `temp_root`, every folder whose name is an updater folder's
// for `product`, that is a folder itself (not a link), owned by the user the
// process runs as, and last changed at least kUpdaterFolderLifetime before
// `now`, with all it holds (links inside are removed, never followed).
// Nothing else is touched. A folder that cannot be read or removed whole is
// left for a later start. Gives the names removed. Blocks on the disk: run
// it off the main thread.
std::vector<std::string> remove_stale_updater_folders(const std::string& temp_root, std::string_view product,
                                                      std::chrono::system_clock::time_point now);

}  // namespace zolvi::updater
