/*
 * Checks glob_match through tables of pattern, text and expected answer, which expect_cases runs
 * one by one. The groups go from plain literals through stars, question marks, classes and
 * unclosed brackets to UTF-8 decoding. The last test calls glob_match directly on long input, so
 * that its running time matters as well as its answer.
 */
#include "base/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvi {
namespace {

struct GlobCase {
  std::string pattern;
  std::string text;
  bool matches;
};

void expect_cases(const std::vector<GlobCase>& cases) {
  for (const GlobCase& c : cases) {
    // EXPECT_EQ does not stop the loop, so one run reports every failing row; the message names
    // the row, since the line number is the same for all of them.
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches)
        << "pattern \"" << c.pattern << "\", text \"" << c.text << "\"";
  }
}

// The match must use up both strings: "main" against "main2" runs out of pattern with "2" left,
// and with no star to return to the answer is false.
TEST(GlobTest, MatchesTheWholeTextCaseSensitively) {
  expect_cases({
      {"", "", true},
      {"", "a", false},
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "Main", false},
      {"MAIN", "main", false},
      {"a.b", "a.b", true},
      {"a.b", "axb", false},
  });
}

// For "a*b*c" against "a/x/b/y/cd" the "c" matches, but "d" is left over; the second star then
// takes more text, finds no later "c", and the match fails. Backslashes are doubled for C++ only,
// so the pattern itself holds single ones.
TEST(GlobTest, StarMatchesAnyRunIncludingSlashes) {
  expect_cases({
      {"*", "", true},
      {"*", "anything/at/all?x=1#y", true},
      {"https://*", "https://", true},
      {"https://*", "https://example.com/a/b?q=1", true},
      {"https://*", "http://example.com", false},
      {"https://*.example.com/*", "https://a.b.example.com/x", true},
      {"https://*.example.com/*", "https://example.com/x", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "a/x/b/y/c", true},
      {"a*b*c", "a/x/b/y/cd", false},
      {"*.txt", "notes.txt.bak", false},
      {"*.txt", "dir/notes.txt", true},
      {"**", "x", true},
      {"a**b", "ab", true},
      {"C:\\Users\\*", "C:\\Users\\me\\file", true},
      {"*\\*", "no backslash", false},
  });
}

// "*?" fails on empty text because the closing loop skips only stars and leaves the "?" unmatched;
// on "x" the star takes nothing and "?" takes the "x".
TEST(GlobTest, QuestionMarkMatchesExactlyOneCharacter) {
  expect_cases({
      {"?", "", false},
      {"?", "a", true},
      {"?", "ab", false},
      {"?", "/", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"???", "ab", false},
      {"*?", "", false},
      {"*?", "x", true},
  });
}

// In "[a-]" the "-" has nothing after it, so it is a member and "b" is outside the class. "[z-a]"
// rejects even "z", because the test is low <= c and c <= high.
TEST(GlobTest, ClassesRangesAndNegation) {
  expect_cases({
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[abc]", "", false},
      {"[abc]", "ab", false},
      {"[a-z]", "m", true},
      {"[a-z]", "M", false},
      {"[a-z0-9]x", "7x", true},
      {"[a-z0-9]x", "_x", false},
      {"[!a-z]", "M", true},
      {"[!a-z]", "m", false},
      {"[^a-z]", "M", true},
      {"[^a-z]", "m", false},
      {"[!a]", "/", true},
      {"[]]", "]", true},
      {"[]a]", "a", true},
      {"[!]]", "]", false},
      {"[!]]", "x", true},
      {"[^]]", "x", true},
      {"[-a]", "-", true},
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"[*?[]", "*", true},
      {"[*?[]", "?", true},
      {"[*?[]", "[", true},
      {"[*?[]", "x", false},
      {"[z-a]", "m", false},
      {"[z-a]", "z", false},
      {"v[0-9].[0-9]", "v1.2", true},
      {"tel:+[0-9]*", "tel:+15550100", true},
      {"tel:+[0-9]*", "tel:+x", false},
  });
}

// In "[]" and "[!]" the "]" counts as the first member, so no closing one is found and the text is
// matched literally. After such a "[" the special characters keep their meaning: in "[*" the star
// still takes "anything".
TEST(GlobTest, UnclosedBracketIsALiteralBracket) {
  expect_cases({
      {"[", "[", true},
      {"[", "", false},
      {"a[b", "a[b", true},
      {"a[b", "ab", false},
      {"[]", "[]", true},
      {"[!]", "[!]", true},
      {"[a-", "[a-", true},
      {"[*", "[anything", true},
      {"[?", "[x", true},
      {"[?", "x", false},
  });
}

TEST(GlobTest, CharactersAreUtf8CodePoints) {
  expect_cases({
      {"?", "é", true},  // two bytes
      {"?", "€", true},  // three bytes
      {"?", "😀", true},  // four bytes
      {"??", "é", false},
      {"caf?", "café", true},
      {"caf??", "café", false},
      {"[é]", "é", true},
      {"[é]", "e", false},
      {"[à-ÿ]", "é", true},
      {"[!é]", "é", false},
      {"[!é]", "è", true},
      {"*é", "caféé", true},
      {"ü*", "über", true},
      {"über", "uber", false},
      // Bytes that are no UTF-8 are one character each.
      {"?", "\xff", true},
      {"??", "\xff\xfe", true},
      {"\xff", "\xff", true},
      {"\xff", "\xfe", false},
      {"?", "\xc3", true},  // a lead byte without its follower
      {"??", "\xc3(", true},
      {"?", "\xe0\x80\x80", false},  // an overlong form: three characters
  });
}

// Forty stars each settle on one "a"; the last star then walks over the remaining 9960 letters
// looking for "b". Only that star is ever retried.
TEST(GlobTest, ManyStarsDoNotBacktrackExponentially) {
  // Exponential backtracking would take ages on these; linear-ish matching
  // answers at once.
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "*b";
  const std::string text(10000, 'a');
  EXPECT_FALSE(glob_match(pattern, text));
  EXPECT_TRUE(glob_match(pattern, text + "b"));
  EXPECT_FALSE(glob_match(std::string(200, '?') + "*[!a]", text));
}

}  // namespace
}  // namespace zolvi
