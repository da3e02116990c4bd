/*
 * Table-driven checks of the RFC 3339 reader and writer, mostly used as a pair: a text is parsed,
 * the value is written back, and the result is compared with the normal form. A separate test
 * compares the parsed fields directly, because a mistake shared by both directions would cancel
 * out in a round trip. The refusal tests compare the whole message, so rewording an error in the
 * implementation means changing the tables here too.
 */
#include "updater/rfc3339.h"

#include <gtest/gtest.h>

namespace zolvi::updater {
namespace {

// A separator is one character, not one byte: the row with \xC3\xA9 uses a two-byte UTF-8
// character. Its literal is split because a hex escape takes as many hex digits as follow and
// would swallow the "12" of the hour. "-00:00" comes back as "Z" since a plain number of seconds
// cannot hold a negative zero.
TEST(Rfc3339, ReadsAndWritesBack) {
  struct {
    std::string_view text, written;
  } cases[] = {
      {"2024-05-01 12:00:00.500z", "2024-05-01T12:00:00.5Z"},
      {"2024-05-01T12:00:00+02:00", "2024-05-01T12:00:00+02:00"},
      {"2024-05-01T12:00:00-00:00", "2024-05-01T12:00:00Z"},
      {"2024-05-01t12:00:00Z", "2024-05-01T12:00:00Z"},
      {"2024-05-01_12:00:00Z", "2024-05-01T12:00:00Z"},
      {"2024-05-01\xC3\xA9"
       "12:00:00Z",
       "2024-05-01T12:00:00Z"},
      {"2024-05-01T12:00:00.000Z", "2024-05-01T12:00:00Z"},
      {"2024-05-01T12:00:00.123456789123Z", "2024-05-01T12:00:00.123456789Z"},
      {"2024-05-01T12:00:00.000000001-05:30", "2024-05-01T12:00:00.000000001-05:30"},
      {"2024-02-29T23:59:60Z", "2024-02-29T23:59:60Z"},
      {"0000-01-01T00:00:00+23:59", "0000-01-01T00:00:00+23:59"},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    auto date = parse_rfc3339(c.text);
    // ASSERT stops the test here, before the next line dereferences a result that holds no date.
    ASSERT_TRUE(date.ok()) << c.text << ": " << date.error();
    auto written = format_rfc3339(*date);
    ASSERT_TRUE(written.ok()) << c.text << ": " << written.error();
    EXPECT_EQ(*written, c.written) << "input: " << c.text;
  }
}

TEST(Rfc3339, KeepsTheOffsetItWasGiven) {
  auto date = parse_rfc3339("2024-05-01T12:34:56.25-03:30").value();
  // The clock fields stay local and are not shifted to UTC. The fraction .25 becomes 250000000 ns,
  // and the minus sign covers both parts of the offset: -(10800 + 1800) = -12600 seconds.
  DateTime expected{2024, 5, 1, 12, 34, 56, 250000000, -(3 * 3600 + 30 * 60)};
  EXPECT_EQ(date, expected);
}

// Numbers in messages keep their two digits, as in "invalid month: 00". In "12:00Z" the "Z" stands
// where the second colon belongs, so the minute is named. 29 February is refused for 2023 but
// accepted for 2024 in the first table.
TEST(Rfc3339, RefusesWithMessagesNamingTheWrongPart) {
  struct {
    std::string_view text, error;
  } cases[] = {
      {"", "expected four digits for the year"},
      {"24-05-01T12:00:00Z", "expected four digits for the year"},
      {"2024/05/01T12:00:00Z", "expected '-' after the year"},
      {"2024-5-01T12:00:00Z", "expected two digits for the month"},
      {"2024-05-1T12:00:00Z", "expected two digits for the day"},
      {"2024-05-01", "expected a separator between the date and the time"},
      {"2024-05-01T", "expected two digits for the hour"},
      {"2024-05-01T12:00Z", "expected ':' after the minute"},
      {"2024-05-01T12.00:00Z", "expected ':' after the hour"},
      {"2024-05-01T12:00:0Z", "expected two digits for the second"},
      {"2024-05-01T12:00:00.Z", "expected digits after '.' in the fraction of the second"},
      {"2024-05-01T12:00:00", "missing time zone offset"},
      {"2024-05-01T12:00:00 +02:00", "invalid time zone offset, expected 'Z' or a sign"},
      {"2024-05-01T12:00:00+0200", "expected ':' after the offset hour"},
      {"2024-05-01T12:00:00+02:0", "expected two digits for the offset minute"},
      {"2024-05-01T12:00:00+24:00", "invalid offset hour: 24"},
      {"2024-05-01T12:00:00+02:60", "invalid offset minute: 60"},
      {"2024-05-01T12:00:00Zjunk", "unexpected characters after the time zone offset"},
      {"2024-13-01T12:00:00Z", "invalid month: 13"},
      {"2024-00-01T12:00:00Z", "invalid month: 00"},
      {"2023-02-29T12:00:00Z", "invalid day: 29"},
      {"2024-04-31T12:00:00Z", "invalid day: 31"},
      {"2024-05-00T12:00:00Z", "invalid day: 00"},
      {"2024-05-01T24:00:00Z", "invalid hour: 24"},
      {"2024-05-01T12:60:00Z", "invalid minute: 60"},
      {"2024-05-01T12:00:61Z", "invalid second: 61"},
  };
  for (const auto& c : cases) {
    auto date = parse_rfc3339(c.text);
    ASSERT_FALSE(date.ok()) << "accepted: " << c.text;
    EXPECT_EQ(date.error(), c.error) << "input: " << c.text;
  }
}

// The initialisers follow the field order of DateTime, with the offset last. 3601 is one hour and
// one second, and "+hh:mm" has no place for that second.
TEST(Rfc3339, WritingFailsForWhatTheFormatCannotHold) {
  struct {
    DateTime date;
    std::string_view error;
  } cases[] = {
      {{10000, 1, 1, 0, 0, 0, 0, 0}, "the year 10000 cannot be written in RFC 3339"},
      {{-1, 1, 1, 0, 0, 0, 0, 0}, "the year -1 cannot be written in RFC 3339"},
      {{2024, 1, 1, 0, 0, 0, 0, 3601}, "an offset with seconds cannot be written in RFC 3339"},
  };
  for (const auto& c : cases) {
    auto written = format_rfc3339(c.date);
    ASSERT_FALSE(written.ok()) << "wrote: " << *written;
    EXPECT_EQ(written.error(), c.error);
  }
}

}  // namespace
}  // namespace zolvi::updater
