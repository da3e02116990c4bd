// The user's temporary folder, where the updater places installers. Any
// thread.
#pragma once

#include <string>

#include "base/result.h"

namespace zolvi::platform {

// The folder as the system reports it: GetTempPathW on Windows (with its
// trailing backslash), $TMPDIR when set and not empty on Linux, else /tmp.
// The folder is not checked or created. Fails only when Windows reports no
// folder, with the system's error text.
Result<std::string> temp_folder();

}  // namespace zolvi::platform
