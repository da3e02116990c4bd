// Linux: a Debian package is the package manager's to register, and every
// other build has no uninstall entry.
#include "platform/uninstall_entry.h"

namespace zolvi::platform {

Result<EntryCorrection> correct_uninstall_entry_version(std::string_view, std::string_view,
                                                        std::string_view) {
  return EntryCorrection::kNone;
}

}  // namespace zolvi::platform
