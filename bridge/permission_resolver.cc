/*
 * Turns permission manifests and capabilities, both given as JSON, into one table of grants per
 * operation. All manifests are read into a map by operation set first; then each capability's
 * permission references are expanded, through nested permission sets, into allowed and denied
 * operations and merged scopes, which become grants for the pages the capability names. Each step
 * returns a Status, and the first error ends the whole resolution, so no partial table comes out.
 * Entries and scopes add up over the capabilities, while everything gathered during expansion
 * belongs to one capability.
 */
#include "bridge/permission_resolver.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace zolvi::bridge::acl {

namespace {

using nlohmann::json;

// Operation names here are bare, without their set; expand() adds the set name when it collects
// them.
struct Permission {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  // Tells a permission with an empty `scope` object from one without any: the former still makes
  // expand() create a scope for the operation set.
  bool has_scope = false;
  std::vector<ResolvedScopeEntry> scope_allow;
  std::vector<ResolvedScopeEntry> scope_deny;
};

// What one operation set's manifest holds, as read.
struct SetManifest {
  // Filled before anything else in the manifest, as the scoped operations and the permissions are
  // checked against it.
  std::set<std::string> operations;
  std::set<std::string> scoped;
  // Holds the permissions written in the manifest and the allow- and deny- ones generated for each
  // operation.
  std::map<std::string, Permission> permissions;
  // Member references as written; whether they exist is found out only when expand() follows them.
  std::map<std::string, std::vector<std::string>> permission_sets;
};

using SetManifests = std::map<std::string, SetManifest>;  // by operation set

// Leaves out ":" and "|", the separators in references and in full operation names, so a checked
// name cannot be split at the wrong place.
bool is_name(const std::string& text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Makes the operation part of a generated permission name: operation "read_file" gives
// "allow-read-file" and "deny-read-file".
std::string dashed(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// A missing member and one of another type fail alike; `where` opens the error text, so that it
// names the place in the input.
Result<std::string> text_member(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return make_error(where + ": `" + key + "` must be a text");
  return it->get<std::string>();
}

// A missing member reads as an empty list.
Result<std::vector<std::string>> text_list(const json& object, const char* key, const std::string& where) {
  std::vector<std::string> out;
  auto it = object.find(key);
  if (it == object.end()) return out;
  if (!it->is_array()) return make_error(where + ": `" + key + "` must be a list of texts");
  for (const json& item : *it) {
    if (!item.is_string()) return make_error(where + ": `" + key + "` must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Reads the `allow` or `deny` list of a scope. A missing list is an empty one, while a single bad
// entry fails the whole list.
Result<std::vector<ResolvedScopeEntry>> scope_entries(const json& scope, const char* key,
                                                      const std::string& where) {
  std::vector<ResolvedScopeEntry> out;
  auto it = scope.find(key);
  if (it == scope.end()) return out;
  if (!it->is_array()) return make_error(where + ": scope `" + key + "` must be a list");
  for (const json& item : *it) {
    if (!item.is_object()) return make_error(where + ": scope entries must be objects");
    ResolvedScopeEntry entry;
    bool has_url = item.contains("url"), has_path = item.contains("path");
    // The two flags are equal when both members are there or neither is; both cases are refused,
    // so below this exactly one pattern exists.
    if (has_url == has_path)
      return make_error(where + ": a scope entry needs exactly one of `url` and `path`");
    const json& pattern = has_url ? item["url"] : item["path"];
    if (!pattern.is_string()) return make_error(where + ": scope patterns must be texts");
    entry.target = has_url ? ScopeTarget::kUrl : ScopeTarget::kPath;
    entry.pattern = pattern.get<std::string>();
    // Stands when there is no `with`. Otherwise true gives kAny, false gives kNever, and a text
    // gives kExactly with that text as the program.
    entry.program_rule = ProgramRule::kNoneNamed;
    if (auto with = item.find("with"); with != item.end()) {
      if (with->is_boolean()) {
        entry.program_rule = with->get<bool>() ? ProgramRule::kAny : ProgramRule::kNever;
      } else if (with->is_string()) {
        entry.program_rule = ProgramRule::kExactly;
        entry.program = with->get<std::string>();
      } else {
        return make_error(where + ": `with` must be a boolean or a text");
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

Status read_permission(const json& item, const std::string& set_name, SetManifest& manifest) {
  std::string where = "manifest `" + set_name + "`";
  if (!item.is_object()) return make_error(where + ": permissions must be objects");
  auto identifier = text_member(item, "identifier", where);
  if (!identifier) return identifier.take_error();
  where += " permission `" + *identifier + "`";
  if (!is_name(*identifier)) return make_error(where + ": bad identifier");
  // The generated allow- and deny- permissions are already in the map, so a manifest cannot
  // redefine one of those either.
  if (manifest.permissions.contains(*identifier)) return make_error(where + ": defined twice");
  Permission permission;
  auto allow = text_list(item, "allow", where);
  if (!allow) return allow.take_error();
  auto deny = text_list(item, "deny", where);
  if (!deny) return deny.take_error();
  // Both lists are checked before they are moved into the permission below; walking pointers
  // avoids copying them.
  for (const auto* list : {&*allow, &*deny}) {
    for (const std::string& op : *list) {
      if (!manifest.operations.contains(op)) return make_error(where + ": unknown operation `" + op + "`");
    }
  }
  permission.allow = std::move(*allow);
  permission.deny = std::move(*deny);
  if (auto scope = item.find("scope"); scope != item.end()) {
    if (!scope->is_object()) return make_error(where + ": `scope` must be an object");
    auto scope_allow = scope_entries(*scope, "allow", where);
    if (!scope_allow) return scope_allow.take_error();
    auto scope_deny = scope_entries(*scope, "deny", where);
    if (!scope_deny) return scope_deny.take_error();
    permission.has_scope = true;
    permission.scope_allow = std::move(*scope_allow);
    permission.scope_deny = std::move(*scope_deny);
  }
  manifest.permissions.emplace(*identifier, std::move(permission));
  return {};
}

// Reads one manifest and adds it to `set_manifests` only when all of it is good. The order
// matters: operations come first because scoped operations and permissions refer to them, and
// permissions come before sets so that a clash of names shows.
Status read_manifest(const json& document, SetManifests& set_manifests) {
  if (!document.is_object()) return make_error("a manifest must be a JSON object");
  auto name = text_member(document, "group", "manifest");
  if (!name) return name.take_error();
  std::string where = "manifest `" + *name + "`";
  if (!is_name(*name)) return make_error(where + ": bad group name");
  if (set_manifests.contains(*name)) return make_error(where + ": defined twice");
  SetManifest manifest;

  auto operations = text_list(document, "operations", where);
  if (!operations) return operations.take_error();
  for (const std::string& op : *operations) {
    if (!is_name(op)) return make_error(where + ": bad operation name `" + op + "`");
    // insert() reports false in `second` when the name was already there.
    if (!manifest.operations.insert(op).second)
      return make_error(where + ": operation `" + op + "` listed twice");
    manifest.permissions["allow-" + dashed(op)].allow = {op};
    manifest.permissions["deny-" + dashed(op)].deny = {op};
  }
  auto scoped = text_list(document, "scoped_operations", where);
  if (!scoped) return scoped.take_error();
  for (const std::string& op : *scoped) {
    if (!manifest.operations.contains(op))
      return make_error(where + ": unknown scoped operation `" + op + "`");
    manifest.scoped.insert(op);
  }

  if (auto it = document.find("permissions"); it != document.end()) {
    if (!it->is_array()) return make_error(where + ": `permissions` must be a list");
    for (const json& item : *it) {
      if (Status status = read_permission(item, *name, manifest); !status) return status;
    }
  }

  if (auto it = document.find("sets"); it != document.end()) {
    if (!it->is_array()) return make_error(where + ": `sets` must be a list");
    for (const json& item : *it) {
      if (!item.is_object()) return make_error(where + ": sets must be objects");
      auto identifier = text_member(item, "identifier", where);
      if (!identifier) return identifier.take_error();
      std::string set_where = where + " set `" + *identifier + "`";
      if (!is_name(*identifier)) return make_error(set_where + ": bad identifier");
      // Sets and permissions share one space of names. expand() looks among the sets first, so a
      // permission of the same name could never be reached.
      if (manifest.permission_sets.contains(*identifier) || manifest.permissions.contains(*identifier)) {
        return make_error(set_where + ": defined twice");
      }
      auto members = text_list(item, "permissions", set_where);
      if (!members) return members.take_error();
      // Members are not looked up here, since they may name permissions of a manifest that is read
      // later.
      manifest.permission_sets.emplace(*identifier, std::move(*members));
    }
  }
  set_manifests.emplace(*name, std::move(manifest));
  return {};
}

// What one capability's permission references add up to.
struct Collected {
  std::set<std::pair<std::string, std::string>> allow;  // (operation set, operation)
  std::set<std::pair<std::string, std::string>> deny;
  std::map<std::string, ResolvedScope> scopes;  // by operation set
};

// Follows one reference down to its permissions and adds them to `out`. "a:b" names `b` in the
// manifest of `a`; a bare "b" is looked up in `context_set`. `stack` holds the permission sets
// being expanded at the moment, from the outermost in.
Status expand(const SetManifests& set_manifests, const std::string& reference, const std::string& context_set,
              Collected& out, std::vector<std::string>& stack) {
  std::string set_name = context_set, name = reference;
  if (auto colon = reference.find(':'); colon != std::string::npos) {
    set_name = reference.substr(0, colon);
    name = reference.substr(colon + 1);
  }
  std::string qualified = set_name + ":" + name;
  // Only the current path is searched, not everything visited: a set that includes itself,
  // directly or through others, is refused instead of recursing without end, while two sets may
  // both include a third.
  if (std::find(stack.begin(), stack.end(), qualified) != stack.end()) {
    return make_error("permission set `" + qualified + "` includes itself");
  }
  auto manifest = set_manifests.find(set_name);
  if (manifest == set_manifests.end()) return make_error("unknown permission `" + qualified + "`");

  if (auto permission_set = manifest->second.permission_sets.find(name);
      permission_set != manifest->second.permission_sets.end()) {
    stack.push_back(qualified);
    for (const std::string& member : permission_set->second) {
      // Passes on this set's own operation set as the context, so bare member names mean
      // permissions of the manifest that defines the set, not of the one that referred to it.
      if (Status status = expand(set_manifests, member, set_name, out, stack); !status) return status;
    }
    stack.pop_back();
    return {};
  }
  auto permission = manifest->second.permissions.find(name);
  if (permission == manifest->second.permissions.end())
    return make_error("unknown permission `" + qualified + "`");
  for (const std::string& op : permission->second.allow) out.allow.emplace(set_name, op);
  for (const std::string& op : permission->second.deny) out.deny.emplace(set_name, op);
  if (permission->second.has_scope) {
    // Scopes of all the capability's permissions for one operation set run together here, so an
    // entry that comes with one permission also counts for the scoped operations that another one
    // allows.
    ResolvedScope& scope = out.scopes[set_name];
    scope.operation_set = set_name;
    scope.allow.insert(scope.allow.end(), permission->second.scope_allow.begin(),
                       permission->second.scope_allow.end());
    scope.deny.insert(scope.deny.end(), permission->second.scope_deny.begin(),
                      permission->second.scope_deny.end());
  }
  return {};
}

// Checks one capability, expands its references and appends the outcome to `entries` and `scopes`,
// which the capabilities before it may have filled already.
Status apply_capability(const json& capability, const SetManifests& set_manifests,
                        std::map<std::string, ResolvedEntry>& entries, std::vector<ResolvedScope>& scopes) {
  if (!capability.is_object()) return make_error("a capability must be a JSON object");
  auto identifier = text_member(capability, "identifier", "capability");
  if (!identifier) return identifier.take_error();
  std::string where = "capability `" + *identifier + "`";
  auto local = capability.find("local");
  if (local != capability.end() && !local->is_boolean())
    return make_error(where + ": `local` must be a boolean");
  auto remote = text_list(capability, "remote", where);
  if (!remote) return remote.take_error();
  auto windows = text_list(capability, "windows", where);
  if (!windows) return windows.take_error();
  auto webviews = text_list(capability, "webviews", where);
  if (!webviews) return webviews.take_error();
  auto references = text_list(capability, "permissions", where);
  if (!references) return references.take_error();

  // Templates for the grants, at most one for local pages and one for remote ones. The -1 means no
  // scope until `add` puts an index in.
  std::vector<ResolvedGrant> contexts;
  if (local != capability.end() && local->get<bool>()) {
    contexts.push_back({CallOrigin::kLocal, {}, *windows, *webviews, -1});
  }
  if (!remote->empty()) contexts.push_back({CallOrigin::kRemote, *remote, *windows, *webviews, -1});
  if (contexts.empty()) return make_error(where + ": grants to no page (neither local nor remote)");
  if (windows->empty() && webviews->empty()) return make_error(where + ": names no window and no web view");

  Collected collected;
  // The reference must name its operation set, because a capability has no set of its own to serve
  // as context; the empty context passed to expand() is therefore never used.
  for (const std::string& reference : *references) {
    if (reference.find(':') == std::string::npos) {
      return make_error(where + ": permission `" + reference + "` must be written group:name");
    }
    // Starts empty for each reference, so two references may lead to the same permission set
    // without looking like a cycle.
    std::vector<std::string> stack;
    if (Status status = expand(set_manifests, reference, "", collected, stack); !status) {
      return make_error(where + ": " + status.error());
    }
  }

  // Grants refer to scopes by position in the table-wide list, which stays right as the list
  // grows. With 3 scopes from earlier capabilities, the first one here gets index 3; scopes of
  // different capabilities are never merged.
  std::map<std::string, int> scope_index;
  for (auto& [set_name, scope] : collected.scopes) {
    scope_index[set_name] = static_cast<int>(scopes.size());
    scopes.push_back(std::move(scope));
  }
  // Adds one grant per context to the operation's entry: "plugin:a|b" in a capability for both
  // local and remote pages gets two. The entry is created on first use and shared by all
  // capabilities.
  auto add = [&](const std::pair<std::string, std::string>& op, bool deny) {
    std::string full = "plugin:" + op.first + "|" + op.second;
    ResolvedEntry& entry = entries[full];
    entry.operation = full;
    // at() finds the set every time, as expand() collects operations only from manifests it has
    // found.
    const SetManifest& manifest = set_manifests.at(op.first);
    // Copied on purpose: the scope index differs between operations, and the templates must keep
    // their -1 for the next one.
    for (ResolvedGrant grant : contexts) {
      auto index = scope_index.find(op.first);
      // Both conditions are needed: an operation not listed as scoped gets no scope even if its
      // set has one, and a scoped operation keeps -1 when no permission brought a scope.
      if (manifest.scoped.contains(op.second) && index != scope_index.end()) grant.scope = index->second;
      (deny ? entry.deny : entry.allow).push_back(std::move(grant));
    }
  };
  for (const auto& op : collected.allow) add(op, false);
  // Denials are recorded next to the allowed grants and take nothing away from them; an operation
  // in both lists ends up with both in its entry.
  for (const auto& op : collected.deny) add(op, true);
  return {};
}

}  // namespace

// Reads every manifest before the first capability, so the order of the manifests does not matter
// and a capability may refer to any of them.
Result<ResolvedTable> resolve(const std::vector<json>& manifests, const std::vector<json>& capabilities) {
  SetManifests set_manifests;
  for (const json& manifest : manifests) {
    if (Status status = read_manifest(manifest, set_manifests); !status) return status.take_error();
  }
  // A sorted map, so that the entries come out ascending by full operation name, the order
  // GrantTable asks for.
  std::map<std::string, ResolvedEntry> entries;
  ResolvedTable table;
  for (const json& capability : capabilities) {
    if (Status status = apply_capability(capability, set_manifests, entries, table.scopes); !status) {
      return status.take_error();
    }
  }
  // The entry carries its own copy of the name in `operation`, so the map key can be dropped.
  for (auto& [name, entry] : entries) table.entries.push_back(std::move(entry));
  return table;
}

}  // namespace zolvi::bridge::acl
