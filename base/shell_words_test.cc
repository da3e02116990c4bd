/*
 * Covers the splitter with a table of texts and their words, and the two switch lookups with one
 * shared argument list.
 */
#include "base/shell_words.h"

#include <gtest/gtest.h>

namespace zolvi {
namespace {

// Quotes may open and close inside a word: 'it'\''s' joins a quoted part, an escaped quote and
// another quoted part into it's. Blanks alone give no words, but '' gives one empty word.
TEST(SplitBrowserArguments, SplitsLikeAShell) {
  struct Case {
    std::string_view text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"--headless=new", {"--headless=new"}},
      {"  --a   --b\t--c\n", {"--a", "--b", "--c"}},
      {"--x='a b' --y", {"--x=a b", "--y"}},
      {"\"--user-agent=Zolvi Test\"", {"--user-agent=Zolvi Test"}},
      {"--v=\"say \\\"hi\\\" \\\\ \\n\"", {"--v=say \"hi\" \\ \\n"}},
      {"a\\ b c", {"a b", "c"}},
      {"''", {""}},
      {"--open='unclosed rest", {"--open=unclosed rest"}},
      {"'it'\\''s'", {"it's"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_shell_words(c.text), c.words) << "text: " << c.text;
  }
}

// The "-x" argument has a longer name, so its 3 is passed over and 1.5, the last exact match,
// wins. "headless" is present without a value, so has_switch finds it while find_switch_value does
// not.
TEST(FindSwitchValue, TakesTheLastValueOfTheExactName) {
  std::vector<std::string> args = {"--force-device-scale-factor=1.25", "--force-device-scale-factor-x=3",
                                   "--headless", "--force-device-scale-factor=1.5"};
  EXPECT_EQ(find_switch_value(args, "force-device-scale-factor"), "1.5");
  EXPECT_EQ(find_switch_value(args, "headless"), std::nullopt);
  EXPECT_EQ(find_switch_value(args, "force-device"), std::nullopt);
  EXPECT_TRUE(has_switch(args, "headless"));
  EXPECT_TRUE(has_switch(args, "force-device-scale-factor"));
  EXPECT_FALSE(has_switch(args, "force-device"));
}

}  // namespace
}  // namespace zolvi
