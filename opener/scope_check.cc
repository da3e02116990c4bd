/*
 * Decides whether a URL or path may be opened, with or without a named program, under the scopes a
 * call brings. An entry counts when its kind, program rule and pattern all fit; a fitting deny
 * entry beats any allow entry, and a target that fits nothing is refused.
 */
#include "opener/scope_check.h"

#include <algorithm>
#include <string>

#include "base/glob.h"

namespace zolvi::opener {

namespace {

using bridge::ProgramRule;
using bridge::Scope;
using bridge::ScopeEntry;
using bridge::ScopeTarget;

// Naming any program takes a call outside these entries.
constexpr ScopeEntry kDefaultUrls[] = {
    {ScopeTarget::kUrl, "mailto:*", ProgramRule::kNoneNamed, {}},
    {ScopeTarget::kUrl, "tel:*", ProgramRule::kNoneNamed, {}},
    {ScopeTarget::kUrl, "http://*", ProgramRule::kNoneNamed, {}},
    {ScopeTarget::kUrl, "https://*", ProgramRule::kNoneNamed, {}},
};

constexpr Scope kDefaultUrlScope{"opener", kDefaultUrls, {}};

bool admits_program(const ScopeEntry& entry, std::optional<std::string_view> program) {
  switch (entry.program_rule) {
    case ProgramRule::kNoneNamed:
      return !program;
    case ProgramRule::kAny:
      return true;
    case ProgramRule::kNever:
      return false;
    case ProgramRule::kExactly:
      return program && *program == entry.program;
  }
  // Reached only with a value that is no enumerator; such an entry matches nothing.
  return false;
}

// The program rule applies to deny entries too, so one that should hold for every program needs
// kAny.
bool any_entry_matches(std::span<const ScopeEntry> entries, ScopeTarget kind, std::string_view target,
                       std::optional<std::string_view> program) {
  return std::any_of(entries.begin(), entries.end(), [&](const ScopeEntry& entry) {
    return entry.target == kind && admits_program(entry, program) && glob_match(entry.pattern, target);
  });
}

Error refusal(ScopeTarget kind, std::string_view target, std::optional<std::string_view> program) {
  std::string text = kind == ScopeTarget::kUrl ? "Not allowed to open url " : "Not allowed to open path ";
  text += target;
  if (program) {
    text += " with ";
    text += *program;
  }
  return make_error(std::move(text));
}

}  // namespace

Status check_scope(std::span<const Scope* const> scopes, ScopeTarget kind, std::string_view target,
                   std::optional<std::string_view> program) {
  // A separate pass over all scopes: in a single loop, an allow in one scope would win over a deny
  // in a later one.
  for (const Scope* scope : scopes) {
    if (any_entry_matches(scope->deny, kind, target, program)) return refusal(kind, target, program);
  }
  for (const Scope* scope : scopes) {
    if (any_entry_matches(scope->allow, kind, target, program)) return {};
  }
  // An empty list of scopes ends here as well.
  return refusal(kind, target, program);
}

const Scope& default_url_scope() { return kDefaultUrlScope; }

}  // namespace zolvi::opener
