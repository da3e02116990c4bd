// Splitting a Windows parameter text (the part of a command line after the
// program name) into arguments, as a Windows program's start-up code does,
// and writing one argument so that it reads back whole. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zolvi {

// The arguments in `parameters`, by the rules of CommandLineToArgvW and the C
// runtime for every argument after the program name:
// - spaces and tabs outside a quoted run separate arguments;
// - 2n backslashes before a double quote give n backslashes, and the quote
//   opens or closes a quoted run; 2n + 1 backslashes before a double quote give
//   n backslashes and a literal double quote;
// - backslashes not before a double quote are literal;
// - two double quotes inside a quoted run give one literal double quote and
//   the run goes on, as the C runtime has done since 2008. CommandLineToArgvW
//   (and Wine's) closes the run after that quote instead. The newer rule is
//   the one that keeps msiexec's property syntax together: it reads
//   LAUNCHAPPARGS="""a b""" as one argument, LAUNCHAPPARGS="a b", as msiexec
//   itself does. Setup-program texts (NSIS-escaped arguments) never hold the
//   sequence, so both rules read them alike.
// An unclosed quoted run ends with the text. Bytes other than space, tab,
// backslash and double quote are copied unchanged, so UTF-8 stays UTF-8.
std::vector<std::string> split_windows_arguments(std::string_view parameters);

// `argument` written for a Windows parameter text so that the rules above
// read it back as exactly that one argument, whatever spaces, quotes and
// backslashes it holds: as it is when it has none of space, tab, newline,
// vertical tab or double quote and is not empty, otherwise in double quotes
// with each literal quote and the backslashes before a quote escaped.
std::string quote_windows_argument(std::string_view argument);

}  // namespace zolvi
