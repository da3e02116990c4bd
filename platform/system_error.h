// The operating system's own words for an error code, as the user's system
// would show them, followed by the code: "No such file or directory (os error
// 2)". The code is errno on Linux and a Win32 error code on Windows. Any
// thread.
#pragma once

#include <string>
#include <string_view>

#include "base/quoted_path.h"
#include "base/result.h"

namespace zolvi::platform {

std::string system_error_text(int code);

// The text of the calling thread's last error (errno; GetLastError()).
std::string last_system_error_text();

// A failure with `code` at `path`: "Permission denied (os error 13) at path
// "/home/u/x"".
inline Error error_at_path(int code, std::string_view path) {
  return make_error(system_error_text(code) + " at path " + quote_path(path));
}

}  // namespace zolvi::platform
