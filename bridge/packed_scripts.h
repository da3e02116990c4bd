// The bridge's own page-side script files, packed into the executable at
// build time (zolvi_pack_scripts). Compile-time constants; see page_scripts.h
// for how they are put into pages.
#pragma once

#include <string_view>

namespace zolvi::bridge::packed {

std::string_view call_layer();  // bridge/js/call_layer.js
std::string_view bridge();      // bridge/js/bridge.js

}  // namespace zolvi::bridge::packed
