// Showing items in the file manager with them selected ("show in folder").
// Any thread; the call waits for the file manager to accept the request, not
// for the window to appear.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi::platform {

enum class SelectOutcome {
  kShown,     // the file manager took the request
  kNotFound,  // no file manager to ask (Windows: ERROR_FILE_NOT_FOUND;
              // Linux: no session bus, or no org.freedesktop.FileManager1)
  kFailed,    // the file manager was asked and refused
};

// Opens `folder` in the file manager with `items` (full paths of entries
// directly inside it) selected. Windows: SHOpenFolderAndSelectItems; Linux:
// org.freedesktop.FileManager1.ShowItems on the session bus, with GIO loaded
// only on the first use. Fails only when a path cannot be handed over
// ("Failed to convert path '<path>' to ITEMIDLIST" on Windows); everything
// the file manager says is in the outcome.
Result<SelectOutcome> select_in_folder(std::string_view folder, std::span<const std::string> items);

}  // namespace zolvi::platform
