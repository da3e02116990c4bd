#include "content/asset_key.h"

#include <gtest/gtest.h>

namespace zolvi::content {
namespace {

constexpr std::string_view kOrigin = "http://zolvi.localhost";

TEST(AssetKey, RequestedPath) {
  struct Case {
    std::string_view url;
    std::string_view path;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"http://zolvi.localhost", "index.html"},
      {"http://zolvi.localhost/", "index.html"},
      {"http://zolvi.localhost//", ""},
      {"/main.js?v=2", "main.js"},
      {"/main.js#x", "main.js"},
      {"/?x=1", "index.html"},
      {"/#/a/b", "index.html"},
      {"/a%2Fb/", "a/b"},
      {"/a%2F", "a/"},
      {"/a%20b", "a b"},
      {"/%41%zz%4", "A%zz%4"},
      {"/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"/%C3%28", "\xEF\xBF\xBD("},
      {"/%FF", "\xEF\xBF\xBD"},
      {"/%E2%82", "\xEF\xBF\xBD"},
      {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Without a leading "/" the first character still goes, whole.
      {"%FFx", "x"},
      {"\xC3\xA9x", "x"},
      {"main.js", "ain.js"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(requested_path(c.url, kOrigin), c.path) << ::testing::PrintToString(std::string(c.url));
  }
}

TEST(AssetKey, KeyOfAPath) {
  struct Case {
    std::string_view path;
    std::string_view key;
  } cases[] = {
      {"", "/"},
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"a//b/", "/a/b"},
      {"a\\b", "/a/b"},
      {"\\\\a\\/b", "/a/b"},
      {"./a/./b/.", "/a/b"},
      {"a/b/..", "/a"},
      {"a/../../b", "/b"},
      {"../../etc/passwd", "/etc/passwd"},
      {"..\\..\\..", "/"},
      {"...", "/..."},
      {"..a/.b", "/..a/.b"},
      {"a/...html", "/a/...html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asset_key(c.path), c.key) << c.path;
  }
}

}  // namespace
}  // namespace zolvi::content
