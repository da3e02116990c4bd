// The process's environment variables. Any thread.
#pragma once

#include <optional>
#include <string>

namespace zolvi::platform {

// The value of the variable `name`, none when it is not set. Linux gives the
// bytes as they are. Windows gives the UTF-16 value as UTF-8, with a lone
// surrogate written in the three-byte form that UTF-8 forbids, so that a
// caller that needs valid text can tell (is_valid_utf8).
std::optional<std::string> environment_variable(const std::string& name);

}  // namespace zolvi::platform
