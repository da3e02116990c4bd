#include "shell/bridge/grants.h"

#include <algorithm>

namespace zolvi::shell {

const GrantEntry* GrantTable::find(std::string_view operation) const {
  auto it =
      std::lower_bound(entries.begin(), entries.end(), operation,
                       [](const GrantEntry& entry, std::string_view name) { return entry.operation < name; });
  if (it == entries.end() || it->operation != operation) return nullptr;
  return &*it;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear in practice and never
  // exponential, whatever the pattern.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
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
  return any_matches(grant.windows, caller.window) || any_matches(grant.webviews, caller.webview);
}

}  // namespace zolvi::shell
