// The uninstall entry the setup program writes for the user
// (HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\<id> on Windows;
// none on Linux). The setup program writes the entry's version right after
// it has put zolvi.exe in place, so an update cut off between the two leaves
// the entry naming the release before; the client puts that right at its
// next start. Any thread; blocks on the registry only.
#pragma once

#include <string_view>

#include "base/result.h"

namespace zolvi::platform {

enum class EntryCorrection { kNone, kCorrected };

// Sets the DisplayVersion of the entry `id` to `version` when the entry
// exists, its InstallLocation is the folder that holds `executable` (the
// running program's path), and it names another version. Creates nothing.
// Fails with the system's error text when the value cannot be written.
Result<EntryCorrection> correct_uninstall_entry_version(std::string_view id, std::string_view executable,
                                                        std::string_view version);

}  // namespace zolvi::platform
