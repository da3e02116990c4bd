// The client's grant table: the bridge's and every plug-in's permission
// manifests resolved with app/capabilities/ when the client is built
// (zolvi_grant_table in app/CMakeLists.txt).
#pragma once

#include "bridge/grants.h"

namespace zolvi::app {

const bridge::GrantTable& compiled_grant_table();

}  // namespace zolvi::app
