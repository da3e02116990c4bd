// Resolves permission manifests and capabilities into the grant table.
//
// Runs at build time inside grant_table_gen, which writes the result as C++
// constants (grant_table_source.h; grants.h has the run-time form). Kept in a
// library of its own so that tests can feed it manifests directly.
//
// A manifest (JSON) belongs to one operation set:
//   group              the set's name: operations are "plugin:" group "|" op
//   operations         the set's operation names; each one implies the
//                      permissions "allow-<op>" and "deny-<op>" ("_" written "-")
//   scoped_operations  operations that receive the set's scope with a grant
//   permissions        further permissions: {identifier, allow: [ops],
//                      deny: [ops], scope: {allow: [entry], deny: [entry]}}
//                      where an entry is {url|path: pattern, with: program}
//                      ("with" absent: no program may be named; true: any;
//                      false: none; a text: exactly that program)
//   sets               permission sets, named lists of permissions:
//                      {identifier, permissions}, members written "name"
//                      (same manifest) or "group:name"
// A capability (JSON) grants permissions to pages:
//   identifier, local (bool), remote (list of address patterns),
//   windows, webviews (label patterns), permissions ("group:name").
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/result.h"
#include "bridge/grants.h"

namespace zolvi::bridge::acl {

struct ResolvedScopeEntry {
  ScopeTarget target;
  std::string pattern;
  ProgramRule program_rule;
  std::string program;
};

struct ResolvedScope {
  std::string operation_set;
  std::vector<ResolvedScopeEntry> allow;
  std::vector<ResolvedScopeEntry> deny;
};

struct ResolvedGrant {
  CallOrigin context;
  std::vector<std::string> remote_urls;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  int scope = -1;  // index into ResolvedTable::scopes, or -1
};

struct ResolvedEntry {
  std::string operation;
  std::vector<ResolvedGrant> allow;
  std::vector<ResolvedGrant> deny;
};

struct ResolvedTable {
  std::vector<ResolvedEntry> entries;  // ascending by operation name
  std::vector<ResolvedScope> scopes;
};

// Fails with a text naming the manifest, capability or reference at fault.
Result<ResolvedTable> resolve(const std::vector<nlohmann::json>& manifests,
                              const std::vector<nlohmann::json>& capabilities);

}  // namespace zolvi::bridge::acl
