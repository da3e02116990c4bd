// Hands the verified bytes of a release to Windows as an installer: recognises
// the kind, places it in a fresh private folder of the user's temporary
// directory, builds its command line from the install mode, the configured
// installer arguments and the client's own arguments, runs the shell's
// pre-exit clean-up, opens the installer and ends the process with status 0.
//
// Runs on the thread of the operation that called it. Returns only on a
// failure, with the text the page receives; on success the process is gone.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "updater/release_handle.h"

namespace zolvi::updater {

Status hand_off_installer(const ReleaseHandle& release, std::span<const std::uint8_t> verified);

}  // namespace zolvi::updater
