#include "tools/script_hash.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace zolvi::tools {
namespace {

TEST(ScriptHash, NormalizesEveryKindOfLineEnd) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {"", ""},         {"a\nb", "a\nb"},       {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"}, {"a\r\r\nb", "a\n\nb"}, {"a\n\rb", "a\n\nb"},
      {"\r", "\n"},     {"a\r\n", "a\n"},       {"\r\n\r\n", "\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_line_ends(c.input), c.expected) << "input: " << testing::PrintToString(c.input);
  }
}

TEST(ScriptHash, HashesTheNormalisedScript) {
  ASSERT_GE(sodium_init(), 0);
  // SHA-256 of the empty text and of "a\n", as printed by any SHA-256 tool.
  EXPECT_EQ(script_hash_expression(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_hash_expression("a\n"), "'sha256-h0KPxSKAPTEGXnvOPPA/5HUJZjHl4Hu9eg/eYMTPJcc='");
  EXPECT_EQ(script_hash_expression("a\r\n"), script_hash_expression("a\n"));
  EXPECT_EQ(script_hash_expression("a\r"), script_hash_expression("a\n"));
}

}  // namespace
}  // namespace zolvi::tools
