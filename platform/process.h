// Starting another program without waiting for it, as a desktop does when it
// opens a file: the program runs on after the client ends, the client never
// waits for it and leaves no zombie behind. Any thread.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace zolvi::platform {

// Starts `program` (looked up on PATH unless it holds a "/") with
// `arguments`, each passed as one argument, unchanged. Returns once the
// program has been executed; fails with the system's error text (see
// system_error.h) when it could not be.
Status start_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace zolvi::platform
