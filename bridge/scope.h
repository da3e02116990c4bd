// A scope: the targets an operation set may act on, as a capability grants
// them with an operation (the link opener's addresses and paths, and the
// program each may be opened with). Resolved into the grant table with the
// grants; the set that owns a scope applies it, the bridge only hands the
// matched scopes over with the call.
#pragma once

#include <span>
#include <string_view>

namespace zolvi::bridge {

// Which "with" program a scope entry admits.
enum class ProgramRule {
  kNoneNamed,  // only calls that name no program
  kAny,        // calls with or without a program
  kNever,      // no call at all
  kExactly,    // only calls naming exactly `program`
};

enum class ScopeTarget { kUrl, kPath };

struct ScopeEntry {
  ScopeTarget target;
  std::string_view pattern;
  ProgramRule program_rule;
  std::string_view program;  // set for kExactly only
};

// One operation set's scope: what it may act on, and what it may not.
struct Scope {
  std::string_view operation_set;
  std::span<const ScopeEntry> allow;
  std::span<const ScopeEntry> deny;
};

}  // namespace zolvi::bridge
