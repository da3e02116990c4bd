/*
 * Gathers the client's plug-ins in the order App::build sets them up.
 */
#include "app/plugins.h"

#include "opener/opener_plugin.h"
#include "updater/updater_plugin.h"

namespace zolvi::app {

std::vector<bridge::Plugin> client_plugins() { return {opener::plugin(), updater::plugin()}; }

}  // namespace zolvi::app
