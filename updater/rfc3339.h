// RFC 3339 date-times as release replies carry them: read with any separator
// between date and time, an optional fraction and "Z", "z" or a "+hh:mm" /
// "-hh:mm" offset, which is kept; written back with "T", the fraction without
// trailing zeros (none when zero) and "Z" for a zero offset.
//
// Plain values and pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi::updater {

// A local date and time together with its offset from UTC.
struct DateTime {
  std::int32_t year = 1970;
  std::uint8_t month = 1;  // 1..12
  std::uint8_t day = 1;    // 1..31
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;          // 0..60 (60 for a leap second)
  std::uint32_t nanosecond = 0;     // digits of the fraction beyond nine are dropped
  std::int32_t offset_seconds = 0;  // east of UTC

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Fails with a message naming the wrong part, e.g. "invalid month: 13" or
// "expected ':' after the minute".
Result<DateTime> parse_rfc3339(std::string_view text);

// Fails for a year outside 0..9999 and for an offset that has seconds.
Result<std::string> format_rfc3339(const DateTime& date);

}  // namespace zolvi::updater
