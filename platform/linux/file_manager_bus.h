// The desktop's file manager service on the session bus
// (org.freedesktop.FileManager1), shared by the Linux file-manager and
// open-item sources. Any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_manager.h"

namespace zolvi::platform {

// Calls `method` ("ShowItems" or "ShowFolders") of the file manager service
// with the file:// URIs of `paths`, which must be absolute, and an empty
// startup id. Each call uses a connection of its own, closed afterwards.
// kNotFound when there is no session bus, GIO is missing, or no one serves
// the interface; kFailed when the service answers with any other error.
// Fails only when a path has no file URI.
Result<SelectOutcome> call_file_manager(std::string_view method, std::span<const std::string> paths);

}  // namespace zolvi::platform
