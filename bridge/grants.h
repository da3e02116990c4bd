// The capability grant table: which page may call which shell operation.
//
// The table is resolved from the operation sets' permission manifests and
// a capability when the program is built (grant_table_gen, zolvi_grant_table)
// and compiled in as constants: the client's is app/client_grants.h. It never
// changes at run time. Everything here is
// read-only and safe to use from any thread.
#pragma once

#include <span>
#include <string_view>

#include "bridge/scope.h"

namespace zolvi::bridge {

// Where a call comes from, decided by the shell from the calling frame's
// address (see origin.h), never from anything the page sends.
enum class CallOrigin { kLocal, kRemote };

// One grant of an operation. Label patterns are globs (base/glob.h); a grant
// applies when a window pattern matches the calling window's label or a web
// view pattern matches the calling web view's label.
struct Grant {
  CallOrigin context;                             // kLocal: local pages only
  std::span<const std::string_view> remote_urls;  // kRemote: page address patterns
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
  const Scope* scope;  // null for operations without a scope
};

struct GrantEntry {
  std::string_view operation;  // full name, "plugin:" set "|" operation
  std::span<const Grant> allow;
  std::span<const Grant> deny;
};

// A permission manifest as compiled in: its operation set's name (the
// manifest's "group") and its JSON text.
struct PermissionManifest {
  std::string_view operation_set;
  std::string_view json;
};

struct GrantTable {
  std::span<const GrantEntry> entries;  // ascending by operation name
  std::span<const Scope> scopes;
  std::span<const PermissionManifest> manifests;

  // The entry of a full operation name, or null when no grant names it.
  const GrantEntry* find(std::string_view operation) const;
};

// The caller as the grant check sees it.
struct GrantQuery {
  CallOrigin origin;
  std::string_view url;  // the calling page's address
  std::string_view window;
  std::string_view webview;
};

bool grant_applies(const Grant& grant, const GrantQuery& caller);

}  // namespace zolvi::bridge
