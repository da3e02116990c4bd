// Dot-segment removal by the text alone, for paths that name something
// inside one root: the asset table's keys, and full paths on Linux (as
// Windows makes them). Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zolvi {

// `path` split into segments at every character of `separators`, empty and
// "." segments dropped, each ".." taking back the segment before it (at the
// root it stays at the root), then joined with "/" after one leading "/":
// "a/./b/../c" is "/a/c", "../.." is "/". Symbolic links and the like are
// not looked at.
std::string remove_dot_segments(std::string_view path, std::string_view separators);

}  // namespace zolvi
