#include <sys/stat.h>

#include <string>

#include "base/windows_command_line.h"
#include "platform/full_path.h"
#include "platform/linux/file_manager_bus.h"
#include "platform/open_item.h"
#include "platform/process.h"

namespace zolvi::platform {

namespace {

// The desktop's own opener, or GLib's where xdg-utils is missing.
Status open_with_desktop_handler(std::string_view target) {
  Status started = start_detached("xdg-open", {std::string(target)});
  if (!started) started = start_detached("gio", {"open", std::string(target)});
  if (!started) return make_error("cannot start the default handler: " + started.error());
  return {};
}

bool is_real_directory(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// A folder goes to the file manager service first, as Windows hands it to
// Explorer; xdg-open would usually reach the same file manager, but only
// through whatever the desktop associates with folders.
Status open_item(std::string_view target) {
  const std::string text(target);
  if (!text.empty() && is_real_directory(text)) {
    auto folder = full_path(text);
    if (folder) {
      const std::string folders[] = {std::move(*folder)};
      auto shown = call_file_manager("ShowFolders", folders);
      if (shown && *shown == SelectOutcome::kShown) return {};
    }
  }
  return open_with_desktop_handler(target);
}

Status open_item_with(std::string_view program, std::string_view parameters) {
  return start_detached(std::string(program), split_windows_arguments(parameters));
}

Status open_folder(std::string_view folder, FolderVerb) { return open_with_desktop_handler(folder); }

}  // namespace zolvi::platform
