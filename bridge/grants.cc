/*
 * Answers two questions about the compiled grants: which entry belongs to an operation name, and
 * whether one grant covers a given caller.
 */
#include "bridge/grants.h"

#include <algorithm>

#include "base/glob.h"

namespace zolvi::bridge {

const GrantEntry* GrantTable::find(std::string_view operation) const {
  auto it =
      std::lower_bound(entries.begin(), entries.end(), operation,
                       [](const GrantEntry& entry, std::string_view name) { return entry.operation < name; });
  // The search may stop at the next larger name, hence the equality test.
  if (it == entries.end() || it->operation != operation) return nullptr;
  return &*it;
}

namespace {

bool any_matches(std::span<const std::string_view> patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](std::string_view pattern) { return glob_match(pattern, text); });
}

}  // namespace

bool grant_applies(const Grant& grant, const GrantQuery& caller) {
  if (grant.context != caller.origin) return false;
  if (grant.context == CallOrigin::kRemote && !any_matches(grant.remote_urls, caller.url)) return false;
  // An empty pattern list matches nothing, so a grant without labels never applies.
  return any_matches(grant.windows, caller.window) || any_matches(grant.webviews, caller.webview);
}

}  // namespace zolvi::bridge
