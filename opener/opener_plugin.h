// The link opener as a plug-in of the script bridge: its page script (the
// `opener` member of ScriptBridge), the link hook that every document gets,
// and its operations.
#pragma once

#include "bridge/operation_set.h"
#include "bridge/plugin.h"

namespace zolvi::opener {

// The plug-in the application registers.
bridge::Plugin plugin();

// The operations behind ScriptBridge.opener, as the plug-in registers them:
//   open_url           {"url": text, "with": optional text}
//   open_path          {"path": text, "with": optional text}
//   reveal_item_in_dir {"paths": list of texts}
// Each answers null once the system has taken the request, or the failure's
// exact text. The scope of open_url and open_path is the one the call's
// grants carry. The work is a task on the host's task queue, so a slow file
// manager or handler holds up nothing on the main thread, and other tasks
// only while every worker is held.
bridge::OperationSet operation_set();

}  // namespace zolvi::opener
