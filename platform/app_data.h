// Where the web view keeps its profile. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi::platform {

// The user's local application-data folder: the known folder for local
// application data on Windows, $XDG_DATA_HOME (default ~/.local/share) on
// Linux. Fails when the system names no such folder.
Result<std::string> local_app_data_folder();

// The web view's user data folder for the application `identifier`: the
// folder named WEBVIEW2_USER_DATA_FOLDER when the user's environment sets it
// (as the runtime's loader honours it), otherwise `identifier` inside the
// local application-data folder. The folder itself is made by the runtime.
Result<std::string> web_view_user_data_folder(std::string_view identifier);

}  // namespace zolvi::platform
