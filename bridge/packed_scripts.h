// The page-side script files, packed into the executable at build time
// (pack_scripts.cmake). Compile-time constants; see page_scripts.h for how
// they are put into pages.
#pragma once

#include <string_view>

namespace zolvi::shell::packed {

std::string_view call_layer();  // shell/js/call_layer.js
std::string_view bridge();      // shell/js/bridge.js
std::string_view opener();      // opener/opener.js
std::string_view updater();     // updater/updater.js
std::string_view link_hook();   // opener/link_hook.js
std::string_view receive();     // shell/js/receive.js

}  // namespace zolvi::shell::packed
