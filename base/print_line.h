// A line of the client's own on standard error: written in one call and
// flushed at once, so that it reaches the terminal whole and before the
// process ends. Any thread.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zolvi {

inline void print_line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zolvi
