// The link opener's scope check: whether a page may open an address or a
// path, and with which program. Pure functions over compiled-in scopes; any
// thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "bridge/scope.h"

namespace zolvi::opener {

// The program name that means "in the client's own browser". It has no
// meaning on this desktop, so opening treats it as no program; the scope
// check still sees it as a named program, so an entry without a program
// constraint refuses it (and the refusal names it).
inline constexpr std::string_view kInAppBrowser = "inAppBrowser";

// Checks `target` (an address for ScopeTarget::kUrl, a path text for kPath)
// and the optional `program` against `scopes`, the scopes of the grants that
// let the call through: first every deny list (an entry matching the target
// and admitting the program refuses), then the allow lists (some entry must
// match). Patterns are globs (base/glob.h) over the text exactly as passed,
// case-sensitively. Only entries of `kind` count. Fails with
// "Not allowed to open url <target>" (or "... open path <target>"), followed
// by " with <program>" when a program was named.
Status check_scope(std::span<const bridge::Scope* const> scopes, bridge::ScopeTarget kind,
                   std::string_view target, std::optional<std::string_view> program);

// The opener's own default scope, the one its "default" permission set
// grants: "mailto:*", "tel:*", "http://*" and "https://*", none of which
// admits a named program. Lives as long as the program.
const bridge::Scope& default_url_scope();

}  // namespace zolvi::opener
