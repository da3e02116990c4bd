// A new folder of a name no one else holds, private to the user, for an
// installer to be placed in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi::updater {

// How many names the folder creation tries before it gives up. With 62^6
// names a single collision is already unlikely; this many in a row means
// something other than chance holds the names, and trying on would not help.
inline constexpr int kFolderNameAttempts = 64;

// Six characters from A-Z, a-z and 0-9, each drawn uniformly by libsodium's
// system random source.
std::string random_folder_suffix();

// Whether `suffix` is one random_folder_suffix() could give.
bool is_random_folder_suffix(std::string_view suffix);

// Creates the private folder `prefix` + draw_suffix() inside `temp_root`,
// drawing again while the name exists, at most kFolderNameAttempts times.
// Returns its path.
Result<std::string> create_fresh_folder(const std::string& temp_root, std::string_view prefix,
                                        const std::function<std::string()>& draw_suffix);

}  // namespace zolvi::updater
