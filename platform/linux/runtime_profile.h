// What the client puts into the runtime's profile folder before it starts
// the runtime: the folder itself, with every folder above it that is
// missing, and the profile preferences that keep Chromium's password manager
// off, as WebView2's is by default (no offer to save a password, nothing
// kept in the profile's password store). General autofill is left as
// Chromium has it. Any thread.
//
// A browser that has the profile open (a client already running with it)
// keeps the preferences in memory and writes them back: the file is
// rewritten only when a value differs, so a second start changes nothing
// under a running one.
//
// Failures carry the system's error text followed by " at path " and the
// path in quotes.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi::platform {

// Creates `path` and each missing folder above it, private to the user (mode
// 0700, as XDG asks of the data folders it names); existing ones are left as
// they are.
Status make_folders(const std::string& path);

// The profile Chromium opens in `user_data_folder` unless told another:
// the name of its folder there.
inline constexpr std::string_view kDefaultProfileName = "Default";

// Sets the preferences "credentials_enable_service" and
// "profile.password_manager_enabled" to false in the preferences file of
// the profile `profile_name` (its folder is made if missing), keeping every
// other preference as it is. The file is rewritten only when a value
// changes, completely or not at all. A file that is no JSON object cannot be
// read by Chromium either, which keeps such a file as "Preferences.bad" and
// starts afresh: so does this, before writing a new file with the two
// values.
Status turn_off_password_saving(const std::string& user_data_folder, std::string_view profile_name);

}  // namespace zolvi::platform
