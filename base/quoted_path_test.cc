/*
 * Compares quote_path with hand-written results for plain paths, escaped ASCII characters and
 * broken UTF-8.
 */
#include "base/quoted_path.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvi {
namespace {

TEST(QuotedPath, QuotesAndEscapesWhatWouldBeAmbiguous) {
  // Raw strings show the expected text exactly as a reader sees it. The NUL row passes its length,
  // 5, because a plain literal would end at the zero byte. The surrogate row has a three-byte lead
  // but is not valid UTF-8, so each of its bytes is escaped separately.
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"", R"("")"},
      {"/tmp", R"("/tmp")"},
      {R"(C:\Users\a\AppData\Local\Temp\)", R"("C:\\Users\\a\\AppData\\Local\\Temp\\")"},
      {R"(\\server\share)", R"("\\\\server\\share")"},
      {R"(a"b)", R"("a\"b")"},
      {"tab\there", R"("tab\there")"},
      {"line\r\nend", R"("line\r\nend")"},
      {std::string("nul\0x", 5), R"("nul\0x")"},
      {"esc\x1b"
       "x",
       R"("esc\u{1b}x")"},
      {"bell\x07", R"("bell\u{7}")"},
      {"del\x7f", R"("del\u{7f}")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"bad\xFF", R"("bad\xff")"},
      {"cut\xE2\x82", R"("cut\xe2\x82")"},
      {"surrogate\xED\xA0\x80", R"("surrogate\xed\xa0\x80")"},
      {"it's", R"("it's")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_path(c.path), c.expected) << "path: " << c.path;
}

}  // namespace
}  // namespace zolvi
