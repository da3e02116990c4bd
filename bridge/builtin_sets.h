// The built-in operation sets the client provides.
//
// Of the granted built-in operations the client provides the application
// facts ("plugin:app|version", "name", "identifier", "bundle_type"), the
// release of resources ("plugin:resources|close" with "rid") and a small
// image set ("plugin:image|new", "size", "rgba") whose images live in the
// resource table. Every other granted built-in operation answers
// "Command <operation> not found", which no page of the client calls.
#pragma once

#include <vector>

#include "bridge/app_facts.h"
#include "bridge/image.h"
#include "bridge/operation_set.h"
#include "bridge/resource_table.h"

namespace zolvi::bridge {

std::vector<OperationSet> builtin_operation_sets(const AppFacts& app);

}  // namespace zolvi::bridge
