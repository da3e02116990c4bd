// Splitting the browser argument text that the user's environment may add
// (WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS) into single arguments, the way a
// POSIX shell splits words: blanks separate, single quotes keep everything,
// double quotes keep everything but \" and \\, and a backslash outside quotes
// keeps the next character. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolvi {

// Never fails: an unclosed quote runs to the end of the text.
std::vector<std::string> split_shell_words(std::string_view text);

// The value of the last "--name=value" among `arguments`, if any.
std::optional<std::string> find_switch_value(const std::vector<std::string>& arguments,
                                             std::string_view name);

// Whether "--name" or "--name=..." is among `arguments`.
bool has_switch(const std::vector<std::string>& arguments, std::string_view name);

}  // namespace zolvi
