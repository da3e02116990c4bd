#include "updater/installer_handoff.h"

namespace zolvi::updater {

// FIXME: place and start the installer; until then every hand-off fails.
Status hand_off_installer(const ReleaseHandle&, std::span<const std::uint8_t>) {
  return make_error("installing updates is not available yet");
}

}  // namespace zolvi::updater
