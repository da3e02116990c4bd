// Writes a resolved grant table (permission_resolver.h) as the C++ source
// the client compiles in: constants of the run-time types in grants.h and the
// function that gives them. Build time only, inside grant_table_gen.
#pragma once

#include <string>
#include <vector>

#include "bridge/permission_resolver.h"

namespace zolvi::bridge::acl {

// The C++ source of the compiled table: defines the function that gives it,
// `function.name` (fully qualified, declared in `function.header`, taking no
// arguments and returning const GrantTable&). `manifests` holds each
// manifest's operation set and JSON text, compiled in too.
struct ManifestText {
  std::string operation_set;
  std::string json;
};
struct TableFunction {
  std::string name;    // e.g. "zolvi::app::compiled_grant_table"
  std::string header;  // e.g. "app/client_grants.h"
};
std::string write_table_source(const ResolvedTable& table, const std::vector<ManifestText>& manifests,
                               const TableFunction& function);

}  // namespace zolvi::bridge::acl
