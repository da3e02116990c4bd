// The link opener as a plug-in of the script bridge: its page script (the
// `opener` member of ScriptBridge), the link hook that every document gets,
// and its operations.
#pragma once

#include "bridge/plugin.h"

namespace zolvi::opener {

// The plug-in the application registers.
bridge::Plugin plugin();

}  // namespace zolvi::opener
