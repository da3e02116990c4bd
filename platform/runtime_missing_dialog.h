// The one dialog the client shows: no web view runtime is installed. Main
// thread; blocks until the user dismisses it (OK, Escape or the close box).
// Without a desktop to show it on, the same text goes to standard error.
#pragma once

#include <string_view>

namespace zolvi::platform {

// Where the link in the dialog leads (visible text and target alike).
inline constexpr std::string_view kRuntimeDownloadAddress =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

inline constexpr std::string_view kRuntimeMissingTitle = "Error";
// The dialog's content around the link, in order.
inline constexpr std::string_view kRuntimeMissingBeforeLink =
    "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ";
inline constexpr std::string_view kRuntimeMissingAfterLink =
    "\n\nYou may have it installed on another user account, but it is not available for this one.\n";

void show_runtime_missing_dialog();

}  // namespace zolvi::platform
