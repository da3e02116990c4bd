// Hands the verified bytes of a release to Windows as an installer: recognises
// the kind, places it in a fresh private folder of the user's temporary
// directory, builds its command line from the install mode, the configured
// installer arguments and the client's own arguments, runs the shell's
// pre-exit clean-up, opens the installer and ends the process with status 0.
//
// Runs in the task of the operation that called it, and holds that worker of
// the host's task queue until the setup program has started (Windows waits up
// to 5 s for it, and however long an elevation prompt waits for the user); a
// second hand-off holds its worker until the process ends. Returns only on a
// failure, with the text the page receives (installer_placement.h lists
// them); nothing has been cleaned up or started then. On success the process
// is gone: every thread ends with it, and the runtime's browser, which is
// asked to end when the client does, follows.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "updater/release_handle.h"
#include "updater/updater_context.h"

namespace zolvi::updater {

// The client's own arguments and the clean-up come from `app`. `release` and
// `verified` need to stay valid only until the clean-up runs: the clean-up
// may release them, and nothing of them is used after it. Of two hand-offs
// that reach the launch at once, one starts its installer and ends the
// process; the other waits for that end.
Status hand_off_installer(const UpdaterContext& app, const ReleaseHandle& release,
                          std::span<const std::uint8_t> verified);

}  // namespace zolvi::updater
