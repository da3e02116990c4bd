// Handing an address to the desktop's default handler, as a user's double
// click would: the default browser for web addresses. Any thread; does not
// wait for the handler. Fails with the system's message when the handler
// cannot be started.
#pragma once

#include <string_view>

#include "base/result.h"

namespace zolvi::platform {

Status open_with_default_handler(std::string_view address);

}  // namespace zolvi::platform
