// Opening an address, a file or a folder the way the desktop does when the
// user double-clicks it. Any thread. Every call returns as soon as the system
// has accepted the request: it never waits for the handler program, and on
// Linux it leaves no child process behind. Failures carry the system's error
// text.
#pragma once

#include <string_view>

#include "base/result.h"

namespace zolvi::platform {

// Opens `target` with its default handler: the default browser, mail program
// or telephony handler for an address, the associated program for a file. An
// existing folder (a real directory, not a symbolic link) is shown in the
// file manager; on Linux through the desktop's file manager service when one
// runs, otherwise with xdg-open like everything else (gio open when xdg-open
// is missing).
Status open_item(std::string_view target);

// Starts `program` with `parameters`, the text that follows the program's
// name on a Windows command line, passed unchanged: on Windows as the shell
// call's parameter text, on Linux split into arguments by the same rules
// (base/windows_command_line.h), so a program sees the arguments it would
// see on Windows. Callers quote what must stay one argument.
Status open_item_with(std::string_view program, std::string_view parameters);

enum class FolderVerb {
  kDefault,  // the folder's default action
  kExplore,  // Windows Explorer's "explore" verb; Linux knows only the default
};

// Opens `folder` in the file manager without selecting anything: where
// revealing items falls back to when no file manager can select them.
Status open_folder(std::string_view folder, FolderVerb verb);

}  // namespace zolvi::platform
