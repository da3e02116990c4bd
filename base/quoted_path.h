// A path written for an error message: in double quotes, with each backslash
// doubled, so that "C:\Temp\x" reads "\"C:\\Temp\\x\"". Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace zolvi {

// `path` in double quotes. A backslash becomes two and a double quote becomes
// \" so the text stays unambiguous; tab, carriage return, line feed and NUL
// become \t, \r, \n and \0, other control characters \u{XX}, and bytes that
// are not UTF-8 \xNN. Every other character, non-ASCII letters included, is
// kept as it is.
std::string quote_path(std::string_view path);

}  // namespace zolvi
