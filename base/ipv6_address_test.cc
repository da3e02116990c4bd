/*
 * Checks parse_ipv6 and serialize_ipv6 apart, each against tables of text and pieces, so a mistake
 * in one cannot hide behind the other. Refused texts must also carry the fixed error message.
 */
#include "base/ipv6_address.h"

#include <gtest/gtest.h>

namespace zolvi {
namespace {

TEST(Ipv6Address, ReadsPiecesCompressionAndAnIpv4Tail) {
  struct Case {
    std::string_view text;
    Ipv6Address pieces;
  } cases[] = {
      {"::", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"::1", {0, 0, 0, 0, 0, 0, 0, 1}},
      {"1::", {1, 0, 0, 0, 0, 0, 0, 0}},
      {"2001:DB8::ff00:42:8329", {0x2001, 0xdb8, 0, 0, 0, 0xff00, 0x42, 0x8329}},
      {"1:2:3:4:5:6:7:8", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"0001:02:3::", {1, 2, 3, 0, 0, 0, 0, 0}},
      {"::ffff:192.168.0.1", {0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0001}},
      {"1:2:3:4:5:6:1.2.3.4", {1, 2, 3, 4, 5, 6, 0x0102, 0x0304}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_ipv6(c.text);
    // Stops the test here on a failure, as the next line reads the parsed value.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.pieces) << c.text;
  }
}

TEST(Ipv6Address, RefusesWhatIsNoAddress) {
  for (std::string_view text :
       {"", ":", ":1", "1:", "1::2::3", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "12345::", "g::", "::1.2.3",
        "::1.2.3.4.5", "::01.2.3.4", "::256.1.1.1", "1:2:3:4:5:6:7:1.2.3.4", "::1.2.3.4x", "::.1.2.3"}) {
    auto parsed = parse_ipv6(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), kInvalidIpv6Address) << text;
  }
}

TEST(Ipv6Address, WritesTheCanonicalForm) {
  struct Case {
    Ipv6Address pieces;
    std::string_view text;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
      {{0x2001, 0xdb8, 0, 0, 0, 0xff00, 0x42, 0x8329}, "2001:db8::ff00:42:8329"},
      // One zero piece alone is no run; of two equal runs the first is written "::".
      {{1, 0, 1, 0, 1, 0, 1, 0}, "1:0:1:0:1:0:1:0"},
      {{1, 0, 0, 2, 0, 0, 3, 4}, "1::2:0:0:3:4"},
      {{1, 0, 0, 2, 0, 0, 0, 3}, "1:0:0:2::3"},
      {{0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0001}, "::ffff:c0a8:1"},
      {{0xabcd, 0xef01, 0x2345, 0x6789, 0xabcd, 0xef01, 0x2345, 0x6789},
       "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
  };
  // The mapped address comes out in hexadecimal, "::ffff:c0a8:1", as the pieces do not record that
  // its tail was read as dotted decimal.
  for (const Case& c : cases) EXPECT_EQ(serialize_ipv6(c.pieces), c.text);
}

}  // namespace
}  // namespace zolvi
