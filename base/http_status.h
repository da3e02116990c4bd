// HTTP status codes as people read them.
#pragma once

#include <string_view>

namespace zolvi {

// The standard reason phrase of an HTTP status code, or "<unknown status
// code>".
std::string_view status_reason_phrase(int status);

}  // namespace zolvi
