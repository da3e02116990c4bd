#include <cstdlib>

#include "platform/temp_folder.h"

namespace zolvi::platform {

Result<std::string> temp_folder() {
  const char* chosen = std::getenv("TMPDIR");
  if (chosen && *chosen) return std::string(chosen);
  return std::string("/tmp");
}

}  // namespace zolvi::platform
