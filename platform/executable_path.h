// The full path of the running executable, as the operating system reports
// it. Any thread. Fails with the system's message.
#pragma once

#include <string>

#include "base/result.h"

namespace zolvi::platform {

Result<std::string> current_executable_path();

}  // namespace zolvi::platform
