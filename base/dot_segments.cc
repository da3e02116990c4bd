/*
 * Cuts the path into views of the caller's text, keeps them as a stack that ".." pops, and joins
 * what is left.
 */
#include "base/dot_segments.h"

#include <vector>

namespace zolvi {

std::string remove_dot_segments(std::string_view path, std::string_view separators) {
  std::vector<std::string_view> segments;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find_first_of(separators, start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    // The last segment ends at path.size(), so this goes one past it and fails the loop's `<=`
    // test.
    start = end + 1;
  }
  if (segments.empty()) return std::string(1, '/');
  std::string joined;
  joined.reserve(path.size() + 1);
  for (std::string_view segment : segments) (joined += '/') += segment;
  return joined;
}

}  // namespace zolvi
