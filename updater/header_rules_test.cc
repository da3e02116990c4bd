/*
 * Runs tables of texts through the name, value and length checks; a mismatch is reported with its
 * text and the rest of the table still runs.
 */
#include "updater/header_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvi::updater {
namespace {

// Each text goes through both checks because the rules differ: a space, a tab or a byte above 0x7F
// may stand in a value but not in a name.
TEST(HttpHeaderRules, NamesAreTokensAndValuesHaveNoControlCharacters) {
  struct Case {
    // Holds the text with its length, so the row built with 8 keeps its zero byte; cut at "nul" it
    // would pass both checks.
    std::string text;
    bool valid_name;
    bool valid_value;
  } cases[] = {
      {"Accept", true, true},
      {"x-custom_header.1!#$%&'*+^`|~", true, true},
      {"", false, true},
      {"two words", false, true},
      {"colon:", false, true},
      {"tab\there", false, true},
      {"line\nfeed", false, false},
      {"carriage\rreturn", false, false},
      {std::string("nul\0byte", 8), false, false},
      {"del\x7f", false, false},
      {"\x01", false, false},
      {"caf\xc3\xa9", false, true},
      {"(parens)", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_header_name(c.text), c.valid_name) << "name: " << c.text;
    EXPECT_EQ(is_valid_header_value(c.text), c.valid_value) << "value: " << c.text;
  }
}

// The rows around 18446744073709551615 pin the 64-bit edge: that value is read, and one more gives
// none instead of wrapping to 0.
TEST(ContentLength, CountsOnlyAnUnsignedDecimalNumber) {
  struct {
    std::string_view value;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"1024", 1024},
      {"+1024", 1024},
      {"0", 0},
      {"000123", 123},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"++5", std::nullopt},
      {"1,024", std::nullopt},
      {"1024, 1024", std::nullopt},
      {"10\t24", std::nullopt},
      {"\t", std::nullopt},
      {"1024 ", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"12\x80", std::nullopt},
      {"\xEF\xBC\x91", std::nullopt},  // a full-width digit one
      {std::string_view("1\0", 2), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_content_length(c.value), c.expected) << "\"" << c.value << "\"";
  }
}

}  // namespace
}  // namespace zolvi::updater
