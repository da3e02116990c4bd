// Finding a program the way a shell would, but only in absolute folders.
// Any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zolvi::platform {

// The first regular, executable file in `folder` named one of `names`, tried
// in order. None for an empty or relative folder: to a shell an empty PATH
// entry means the current folder, and a program taken from wherever the
// client happens to be started is not one to run.
std::optional<std::string> find_executable_in(std::string_view folder,
                                              std::span<const std::string_view> names);

// find_executable_in() for each folder of the PATH-style list `path_list` in
// turn.
std::optional<std::string> find_executable_on_path(std::string_view path_list,
                                                   std::span<const std::string_view> names);

}  // namespace zolvi::platform
