#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace zolvi::platform {

std::string system_error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace zolvi::platform
