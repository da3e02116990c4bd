/*
 * Reads and writes RFC 3339 dates. Parsing moves a cursor once over the text, each step taking its
 * part or returning a failure, and checks the ranges of date and time after the whole text has
 * matched. Writing uses T, Z for a zero offset, and a fraction without trailing zeros. The offset
 * is kept in seconds beside the local time and is not applied to it.
 */
#include "updater/rfc3339.h"

#include <cstdio>
#include <cstdlib>

namespace zolvi::updater {
namespace {

// By the Gregorian rule 2024 and 2000 are leap years and 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; parse() checks it before calling.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Good for one parse(), as pos_ is not set back, and holds a view, so the text must outlive it.
class DateParser {
 public:
  explicit DateParser(std::string_view text) : text_(text) {}

  Result<DateTime> parse() {
    DateTime d;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (auto s = digits(4, "year", year); !s) return s.take_error();
    if (auto s = literal('-', "year"); !s) return s.take_error();
    if (auto s = digits(2, "month", month); !s) return s.take_error();
    if (auto s = literal('-', "month"); !s) return s.take_error();
    if (auto s = digits(2, "day", day); !s) return s.take_error();
    if (auto s = separator(); !s) return s.take_error();
    if (auto s = digits(2, "hour", hour); !s) return s.take_error();
    if (auto s = literal(':', "hour"); !s) return s.take_error();
    if (auto s = digits(2, "minute", minute); !s) return s.take_error();
    if (auto s = literal(':', "minute"); !s) return s.take_error();
    if (auto s = digits(2, "second", second); !s) return s.take_error();
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (pos_ == text_.size() || !is_digit(text_[pos_]))
        return make_error("expected digits after '.' in the fraction of the second");
      std::uint32_t nanos = 0;
      int taken = 0;
      for (; pos_ < text_.size() && is_digit(text_[pos_]); ++pos_) {
        // Digits past the ninth are read but dropped, so the value is cut and not rounded, and it
        // stays within 32 bits.
        if (taken < 9) {
          nanos = nanos * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
          ++taken;
        }
      }
      // Scales to nanoseconds: ".5" gives 5 after one digit, then eight tenfold steps make
      // 500000000.
      for (; taken < 9; ++taken) nanos *= 10;
      d.nanosecond = nanos;
    }
    int offset = 0;
    if (auto s = zone(offset); !s) return s.take_error();
    if (pos_ != text_.size()) return make_error("unexpected characters after the time zone offset");

    // Ranges wait until here, so a text with month 13 and no seconds fails for its form. The month
    // comes first because days_in_month needs it valid.
    if (month < 1 || month > 12) return make_error("invalid month: " + two(month));
    if (day < 1 || day > days_in_month(year, month)) return make_error("invalid day: " + two(day));
    if (hour > 23) return make_error("invalid hour: " + two(hour));
    if (minute > 59) return make_error("invalid minute: " + two(minute));
    // 60 is let through for a leap second, at whatever time of day.
    if (second > 60) return make_error("invalid second: " + two(second));
    d.year = year;
    d.month = static_cast<std::uint8_t>(month);
    d.day = static_cast<std::uint8_t>(day);
    d.hour = static_cast<std::uint8_t>(hour);
    d.minute = static_cast<std::uint8_t>(minute);
    d.second = static_cast<std::uint8_t>(second);
    d.offset_seconds = offset;
    return d;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static std::string two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
  }

  // Takes exactly `count` digits; the failure text knows four and two, the counts in use.
  Status digits(int count, std::string_view part, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++pos_) {
      if (pos_ == text_.size() || !is_digit(text_[pos_]))
        return make_error("expected " + std::string(count == 4 ? "four" : "two") + " digits for the " +
                          std::string(part));
      value = value * 10 + (text_[pos_] - '0');
    }
    return {};
  }

  Status literal(char c, std::string_view after) {
    if (pos_ == text_.size() || text_[pos_] != c)
      return make_error(std::string("expected '") + c + "' after the " + std::string(after));
    ++pos_;
    return {};
  }

  // Any one character separates date and time; a multi-byte UTF-8 character
  // counts as one.
  Status separator() {
    if (pos_ == text_.size()) return make_error("expected a separator between the date and the time");
    auto lead = static_cast<unsigned char>(text_[pos_++]);
    // The lead byte tells how many bytes follow: 0xE2 asks for two. The loop stops early at a byte
    // that is not a continuation and leaves it for the hour.
    int continuation = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    for (;
         continuation > 0 && pos_ < text_.size() && (static_cast<unsigned char>(text_[pos_]) & 0xC0) == 0x80;
         --continuation)
      ++pos_;
    return {};
  }

  Status zone(int& offset_seconds) {
    if (pos_ == text_.size()) return make_error("missing time zone offset");
    char c = text_[pos_];
    if (c == 'Z' || c == 'z') {
      ++pos_;
      offset_seconds = 0;
      return {};
    }
    if (c != '+' && c != '-') return make_error("invalid time zone offset, expected 'Z' or a sign");
    ++pos_;
    int hours = 0, minutes = 0;
    if (auto s = digits(2, "offset hour", hours); !s) return s;
    if (auto s = literal(':', "offset hour"); !s) return s;
    if (auto s = digits(2, "offset minute", minutes); !s) return s;
    if (hours > 23) return make_error("invalid offset hour: " + two(hours));
    if (minutes > 59) return make_error("invalid offset minute: " + two(minutes));
    // "-05:30" gives (5 * 60 + 30) * 60 * -1 = -19800.
    offset_seconds = (hours * 60 + minutes) * 60 * (c == '-' ? -1 : 1);
    return {};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) { return DateParser(text).parse(); }

Result<std::string> format_rfc3339(const DateTime& d) {
  if (d.year < 0 || d.year > 9999)
    return make_error("the year " + std::to_string(d.year) + " cannot be written in RFC 3339");
  // The written offset has hours and minutes alone, so leftover seconds would be lost.
  if (d.offset_seconds % 60 != 0) return make_error("an offset with seconds cannot be written in RFC 3339");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(d.year), d.month, d.day,
                d.hour, d.minute, d.second);
  std::string out = buf;
  if (d.nanosecond != 0) {
    std::snprintf(buf, sizeof buf, "%09u", static_cast<unsigned>(d.nanosecond));
    std::string fraction = buf;
    // 500000000 becomes "5", while the leading zeros of 000000050 stay, giving "00000005". The
    // test for zero above ensures a digit to stop at.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += "." + fraction;
  }
  if (d.offset_seconds == 0) return out + "Z";
  // The sign is written apart from the hours, so -1800 comes out as "-00:30", where an hour of 0
  // could not carry it.
  int minutes = std::abs(d.offset_seconds) / 60;
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", d.offset_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out + buf;
}

}  // namespace zolvi::updater
