/*
 * Runs one table of paths and separator sets through remove_dot_segments and compares the text it
 * returns.
 */
#include "base/dot_segments.h"

#include <gtest/gtest.h>

namespace zolvi {
namespace {

TEST(DotSegments, ResolveWithinTheRootByTheTextAlone) {
  struct Case {
    std::string_view path;
    // The backslash path stands under both sets: split at "/" alone it is one segment and comes
    // back whole, while "/\" makes its ".." take back "a", leaving "/b".
    std::string_view separators;
    std::string_view expected;
  } cases[] = {
      {"", "/", "/"},
      {"/", "/", "/"},
      {"a", "/", "/a"},
      {"//a///b//", "/", "/a/b"},
      {"./a/./b/.", "/", "/a/b"},
      {"a/b/..", "/", "/a"},
      {"a/../../b", "/", "/b"},
      {"../..", "/", "/"},
      {"...", "/", "/..."},
      {"..a/.b/b.", "/", "/..a/.b/b."},
      {"a\\..\\b", "/", "/a\\..\\b"},
      {"a\\..\\b", "/\\", "/b"},
      {"\\\\a\\/b", "/\\", "/a/b"},
      {"a b/ü/c:d", "/", "/a b/ü/c:d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remove_dot_segments(c.path, c.separators), c.expected)
        << "\"" << c.path << "\" split at \"" << c.separators << "\"";
  }
}

}  // namespace
}  // namespace zolvi
