// Full paths and what lies at them, as the system sees them: the basis for
// revealing items in the file manager. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi::platform {

// `path` made absolute as the system makes it: relative paths resolve
// against the process's current directory (GetFullPathNameW on Windows). On
// Linux the result is also normalised by its text alone: "." and ".."
// segments and repeated "/" go, symbolic links stay unresolved, and a "/"
// at the end stays when the path ended with one. `path` must be non-empty
// and free of NULs; callers check that first, with their own texts. Fails
// with the system's error text.
Result<std::string> full_path(std::string_view path);

// Whether something exists at `path`, following symbolic links (a dangling
// link does not count).
bool path_exists(std::string_view path);

// Whether `path` is a folder, following symbolic links.
bool is_folder(std::string_view path);

}  // namespace zolvi::platform
