/*
 * Checks the codec in both directions with known pairs, then checks that malformed texts are
 * refused with their exact messages.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace zolvi::base64 {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
  struct {
    std::string_view in, out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.in), c.out) << "input: " << c.in;
    // Decoding the expected text, not the encoder's output, keeps the two directions independent.
    auto back = decode(c.out);
    ASSERT_TRUE(back.ok()) << c.out << ": " << back.error();
    EXPECT_EQ(std::string(back->begin(), back->end()), c.in);
  }
}

// The cases reach different checks in decode. In "Zm9=" the "9" is 61, binary 111101, and two
// symbols before it already fill 12 bits, so its last two bits are left over and not zero.
TEST(Base64, RefusesNonCanonicalInputWithExactTexts) {
  struct {
    std::string_view in, error;
  } cases[] = {
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"Zm*v", "Invalid symbol 42, offset 2."},
      {"Z=9vYg==", "Invalid symbol 61, offset 1."},
      {"Zg=a", "Invalid symbol 61, offset 2."},
      {"Zm9vY", "Invalid input length: 5"},
      {"Z===", "Invalid input length: 1"},
      {"Zg", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& c : cases) {
    auto r = decode(c.in);
    ASSERT_FALSE(r.ok()) << "accepted: " << c.in;
    EXPECT_EQ(r.error(), c.error) << "input: " << c.in;
  }
}

}  // namespace
}  // namespace zolvi::base64
