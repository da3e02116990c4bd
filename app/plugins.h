// The plug-ins of the client, in the order they are set up.
#pragma once

#include <vector>

#include "bridge/plugin.h"

namespace zolvi::app {

// The link opener, then the updater. The one place that names them.
std::vector<bridge::Plugin> client_plugins();

}  // namespace zolvi::app
