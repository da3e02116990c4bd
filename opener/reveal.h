// Revealing files and folders in the file manager: each folder opens with
// the given items selected. Any thread; blocks until the file manager has
// taken the requests, so the bridge runs it as a background task.
#pragma once

#include <span>
#include <string>

#include "base/result.h"

namespace zolvi::opener {

// Shows `paths` in the file manager, one window per parent folder with that
// folder's paths selected. An empty list does nothing. Every path is first
// made absolute against the current directory and must exist; the first one
// that fails stops everything, with "cannot make an empty path absolute",
// "strings passed to WinAPI cannot contain NULs", "path doesn't exist" or
// the system's error text. A path without a parent (a root) fails with
// "Path doesn't have a parent: <path>". Where no file manager can select
// items, the folder itself is opened instead; a failure to open it is the
// system's error text. Other refusals of the file manager are ignored.
Status reveal_in_folder(std::span<const std::string> paths);

}  // namespace zolvi::opener
