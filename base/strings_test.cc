/*
 * Checks the text helpers mostly through tables of inputs and expected outputs, each row printed
 * when it fails. The rows favour boundaries: characters just outside the digit ranges, escapes cut
 * short, and byte sequences broken at different points. Encoding and decoding are also checked
 * against each other over all 256 byte values, and repair against the validity check.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

namespace zolvi {
namespace {

TEST(Strings, AsciiCaseAndHexDigits) {
  EXPECT_EQ(ascii_lower("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
  EXPECT_TRUE(ascii_iequals("Accept", "aCCEPT"));
  EXPECT_FALSE(ascii_iequals("Accept", "Accepts"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));  // only ASCII letters fold
  struct {
    char c;
    // "/" and ":" are the neighbours of the decimal digits, "@" comes just before "A" and "g" just
    // after "f", so a range that is off by one shows up here.
    int value;
  } digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'/', -1}, {':', -1}, {'@', -1}};
  for (const auto& d : digits) EXPECT_EQ(hex_value(d.c), d.value) << d.c;
}

TEST(Strings, PercentDecodeKeepsWhatIsNotAnEscape) {
  // In "a%%41" the first "%" has no digits after it and is kept, and the scan then moves on by one
  // byte only, so the second one still decodes to "A".
  struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"%41%62", "Ab"},
      {"%2e%2E", ".."},
      {"%", "%"},
      {"%4", "%4"},
      {"%4g", "%4g"},
      {"a%%41", "a%A"},
      {"%00", std::string_view("\0", 1)},
      {"%E2%82%AC", "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(Strings, PercentEncodeWritesChosenBytesAsUpperCaseEscapes) {
  // Takes an unsigned byte, as percent_encode passes it, so values from 0x80 up compare as large
  // numbers and are encoded.
  auto not_alpha = [](unsigned char byte) {
    return !((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'));
  };
  struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"Ab", "Ab"},
      {"a b", "a%20b"},
      {"%", "%25"},
      {std::string_view("\0\x1F\x7F", 3), "%00%1F%7F"},
      {"\xE2\x82\xAC", "%E2%82%AC"},
      {"\xff", "%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in, not_alpha), c.out) << c.in;
  // Decoding gives back every byte.
  const std::string all = [] {
    std::string bytes;
    // The counter is an int because an unsigned char would wrap to 0 and never reach 256.
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    return bytes;
  }();
  EXPECT_EQ(percent_decode(percent_encode(all, not_alpha)), all);
}

TEST(Strings, RepairUtf8ReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  // Owns its strings, since several outputs are joined from `r` at run time and a view of them
  // would dangle. The number of replacements is the point: E2 82 is a good start cut short and
  // gives one, while in E0 80 80 the second byte is already out of range, so each byte gives its
  // own.
  struct Case {
    std::string input;
    std::string output;
  } cases[] = {
      {"", ""},
      {"plain ascii text, long enough for the fast path", "plain ascii text, long enough for the fast path"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xEF\xBB\xBF"
       "bom",
       "\xEF\xBB\xBF"
       "bom"},
      {"\xFF", r},
      {"\x80", r},
      {"a\xC3(", "a" + r + "("},
      {"\xC0\xAF", r + r},
      {"\xE0\x80\x80", r + r + r},
      {"\xE2\x82", r},
      {"\xE2\x82x", r + "x"},
      {"\xED\xA0\x80", r + r + r},
      {"\xF0\x9F\x98", r},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xF5\x80", r + r},
      {"12345678\xFF"
       "abcdefgh",
       "12345678" + r + "abcdefgh"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repair_utf8(c.input), c.output) << testing::PrintToString(c.input);
    // Repair must leave a text alone exactly when it is valid, so each row tests both functions.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.output) << testing::PrintToString(c.input);
  }
}

TEST(Strings, CppStringLiteralEscapesWhatCouldBreakTheSource) {
  using namespace std::literals;
  // The row with a NUL needs the sv suffix: a view made from a plain literal would end at the NUL
  // and lose "end".
  struct Case {
    std::string_view text;
    std::string_view literal;
  } cases[] = {
      {"", R"("")"},
      {"index.html", R"("index.html")"},
      {R"(say "a\b")", R"("say \"a\\b\"")"},
      {"a?b??c", R"("a\077b\077\077c")"},
      {"line\nnext\ttab", R"("line\012next\011tab")"},
      {"nul\0end"sv, R"("nul\000end")"},
      {"caf\xC3\xA9\x7F", R"("caf\303\251\177")"},
  };
  for (const Case& c : cases) EXPECT_EQ(cpp_string_literal(c.text), c.literal) << c.text;
}

}  // namespace
}  // namespace zolvi
