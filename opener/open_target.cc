#include "opener/open_target.h"

#include "base/windows_command_line.h"
#include "opener/scope_check.h"
#include "platform/open_item.h"

namespace zolvi::opener {

namespace {

Status open_target(std::span<const bridge::Scope* const> scopes, bridge::ScopeTarget kind,
                   std::string_view target, std::optional<std::string_view> program) {
  if (Status allowed = check_scope(scopes, kind, target, program); !allowed) return allowed;
  // The system's calls take NUL-terminated texts and would open a shorter
  // target than the one the scope allowed.
  if (target.find('\0') != std::string_view::npos ||
      (program && program->find('\0') != std::string_view::npos)) {
    return make_error("strings passed to WinAPI cannot contain NULs");
  }
  if (!program || *program == kInAppBrowser) return platform::open_item(target);
  // The program must get the target as its one argument: handed over bare,
  // an address with spaces or quotes in it could add switches of its own
  // choosing to the program's command line.
  return platform::open_item_with(*program, quote_windows_argument(target));
}

}  // namespace

Status open_url(std::span<const bridge::Scope* const> scopes, std::string_view url,
                std::optional<std::string_view> program) {
  return open_target(scopes, bridge::ScopeTarget::kUrl, url, program);
}

Status open_path(std::span<const bridge::Scope* const> scopes, std::string_view path,
                 std::optional<std::string_view> program) {
  return open_target(scopes, bridge::ScopeTarget::kPath, path, program);
}

}  // namespace zolvi::opener
