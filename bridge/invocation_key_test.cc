/*
 * Checks the shape and freshness of generated keys and the exactness of matching.
 */
#include "bridge/invocation_key.h"

#include <gtest/gtest.h>

namespace zolvi::bridge {
namespace {

TEST(InvocationKey, IsSixtyFourHexDigitsAndFreshEveryTime) {
  InvocationKey first = InvocationKey::generate();
  InvocationKey second = InvocationKey::generate();
  EXPECT_EQ(first.text().size(), 64u);
  EXPECT_EQ(first.text().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first.text(), second.text());
}

TEST(InvocationKey, MatchesOnlyItself) {
  InvocationKey key("0123abcd");
  EXPECT_TRUE(key.matches("0123abcd"));
  // Covers an empty text, one digit short, one too many, a changed last digit and different case;
  // a prefix is not enough.
  for (const char* other : {"", "0123abc", "0123abcd0", "0123abce", "0123ABCD"}) {
    EXPECT_FALSE(key.matches(other)) << other;
  }
}

}  // namespace
}  // namespace zolvi::bridge
