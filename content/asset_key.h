// How a request for the local origin names an entry of the asset table: the
// path the request address names, and the table key of a path. Pure; any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace zolvi::content {

// The path that a request address names: query and fragment cut off, the
// origin removed, one trailing "/" removed, percent-decoded (invalid UTF-8
// becomes U+FFFD), the leading character dropped; "index.html" when empty.
std::string requested_path(std::string_view url, std::string_view origin);

// The asset key of a path: components split at "/" and "\", empty and "."
// components dropped, ".." removing the component before it (never going above
// the root), joined with "/" after one leading "/".
std::string asset_key(std::string_view path);

}  // namespace zolvi::content
