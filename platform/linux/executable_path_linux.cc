#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/executable_path.h"

namespace zolvi::platform {

Result<std::string> current_executable_path() {
  // readlink does not say how long the link is, so grow until it fits.
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return make_error(std::strerror(errno));
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace zolvi::platform
