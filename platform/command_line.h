// The process's command-line arguments, the program path first, as UTF-8.
// Any thread.
#pragma once

#include <string>
#include <vector>

namespace zolvi::platform {

// Linux: `argv` as given. Windows: the process's UTF-16 command line
// (GetCommandLineW) split by CommandLineToArgvW, each argument converted
// with replacement characters where it is not valid UTF-16; `argv`, which
// holds only the ANSI code page's rendering, is not used.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace zolvi::platform
