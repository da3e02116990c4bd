// Opening an address or a path for a page, once the opener's scope allows
// it: the work behind ScriptBridge.opener.openUrl and openPath. Any thread;
// returns as soon as the system has accepted the request.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "bridge/grants.h"

namespace zolvi::opener {

// Checks `url` and `program` against the URL entries of `scopes` (see
// scope_check.h), then opens the address with its default handler, or with
// `program` when one is named, which gets the address as its one argument
// whatever spaces or quotes it holds. "inAppBrowser" opens with the default
// handler.
// Fails with the scope's refusal, with "strings passed to WinAPI cannot
// contain NULs" for an address or program holding a NUL, or with the
// system's error text.
Status open_url(std::span<const bridge::Scope* const> scopes, std::string_view url,
                std::optional<std::string_view> program);

// The same for a file or folder path, against the path entries of `scopes`.
// An existing folder opens in the file manager.
Status open_path(std::span<const bridge::Scope* const> scopes, std::string_view path,
                 std::optional<std::string_view> program);

}  // namespace zolvi::opener
