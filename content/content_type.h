// The content type the local origin serves a file with: its binary
// signature first, then its name's extension. Pure; any thread.
#pragma once

#include <string_view>

namespace zolvi::content {

// The content type served for `path` (the requested name) with `body`: a
// recognised binary file signature first (not for ".svg" names), then the
// extension, "text/html" when neither tells.
std::string_view content_type_for(std::string_view path, std::string_view body);

}  // namespace zolvi::content
