#include "base/version.h"

#include <algorithm>
#include <cstdio>

namespace zolvi {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool is_numeric(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string quote_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7f) return std::string("'") + c + "'";
  char buf[8];
  std::snprintf(buf, sizeof buf, "'\\x%02X'", byte);
  return buf;
}

class VersionParser {
 public:
  explicit VersionParser(std::string_view text) : text_(text) {}

  Result<Version> parse() {
    if (text_.empty()) return make_error("empty string, expected a semantic version");
    Version v;
    auto major = number("major version number");
    if (!major) return major.take_error();
    v.major = *major;
    if (auto dot = expect_dot("major version number"); !dot) return dot.take_error();
    auto minor = number("minor version number");
    if (!minor) return minor.take_error();
    v.minor = *minor;
    if (auto dot = expect_dot("minor version number"); !dot) return dot.take_error();
    auto patch = number("patch version number");
    if (!patch) return patch.take_error();
    v.patch = *patch;
    if (at_end()) return v;
    if (peek() == '-') {
      ++pos_;
      auto pre = identifiers("pre-release identifier", Numeric::kNoLeadingZero);
      if (!pre) return pre.take_error();
      v.pre_release = std::move(*pre);
      if (at_end()) return v;
    }
    if (peek() == '+') {
      ++pos_;
      auto build = identifiers("build metadata", Numeric::kLeadingZeroAllowed);
      if (!build) return build.take_error();
      v.build = std::move(*build);
      if (at_end()) return v;
    }
    // Identifiers stop only at "+" or at a character they cannot hold.
    if (v.pre_release.empty() && v.build.empty())
      return make_error("unexpected character " + quote_char(peek()) + " after patch version number");
    return make_error("unexpected character " + quote_char(peek()) + " after " +
                      (v.build.empty() ? "pre-release identifier" : "build metadata"));
  }

 private:
  enum class Numeric { kNoLeadingZero, kLeadingZeroAllowed };

  bool at_end() const { return pos_ == text_.size(); }
  char peek() const { return text_[pos_]; }

  Result<std::uint64_t> number(std::string_view part) {
    if (at_end()) return make_error("unexpected end of input while parsing " + std::string(part));
    if (!is_digit(peek()))
      return make_error("unexpected character " + quote_char(peek()) + " while parsing " + std::string(part));
    std::size_t start = pos_;
    std::uint64_t value = 0;
    while (!at_end() && is_digit(peek())) {
      unsigned digit = static_cast<unsigned>(peek() - '0');
      if (value > (UINT64_MAX - digit) / 10) return make_error(std::string(part) + " is too large");
      value = value * 10 + digit;
      ++pos_;
    }
    if (text_[start] == '0' && pos_ - start > 1)
      return make_error("invalid leading zero in " + std::string(part));
    return value;
  }

  Status expect_dot(std::string_view after) {
    if (at_end()) return make_error("unexpected end of input after " + std::string(after) + ", expected '.'");
    if (peek() != '.')
      return make_error("unexpected character " + quote_char(peek()) + " after " + std::string(after) +
                        ", expected '.'");
    ++pos_;
    return {};
  }

  Result<std::vector<std::string>> identifiers(std::string_view part, Numeric numeric) {
    std::vector<std::string> out;
    for (;;) {
      std::size_t start = pos_;
      while (!at_end() && is_identifier_char(peek())) ++pos_;
      std::string_view id = text_.substr(start, pos_ - start);
      if (id.empty()) {
        if (at_end() || peek() == '.' || peek() == '+')
          return make_error("empty identifier segment in " + std::string(part));
        return make_error("unexpected character " + quote_char(peek()) + " while parsing " +
                          std::string(part));
      }
      if (numeric == Numeric::kNoLeadingZero && is_numeric(id) && id.size() > 1 && id[0] == '0')
        return make_error("invalid leading zero in " + std::string(part));
      out.emplace_back(id);
      if (at_end() || peek() != '.') return out;
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Digit-only identifiers of any length, by numeric value; equal values
// spelled with more leading zeros rank higher.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  std::string_view sa = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  std::string_view sb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  if (auto c = sa.size() <=> sb.size(); c != 0) return c;
  if (auto c = sa.compare(sb) <=> 0; c != 0) return c;
  return a.size() <=> b.size();
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool na = is_numeric(a), nb = is_numeric(b);
  if (na && nb) return compare_numeric(a, b);
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += '.';
    out += id;
  }
  return out;
}

}  // namespace

Result<Version> Version::parse(std::string_view text) { return VersionParser(text).parse(); }

std::string Version::to_string() const {
  // Appended piece by piece: GCC's -Wrestrict sees an overlap that cannot
  // happen in a "-" + text temporary.
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) {
    out += '-';
    out += join(pre_release);
  }
  if (!build.empty()) {
    out += '+';
    out += join(build);
  }
  return out;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release without a pre-release ranks above the same numbers with one.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_lists(a.pre_release, b.pre_release); c != 0) return c;
  // Build metadata ranks a version above the same version without it.
  return compare_lists(a.build, b.build);
}

bool is_newer(NewerTest test, const Version& running, const Version& release) {
  if (test == NewerTest::kDiffers) return !(release == running);
  return release > running;
}

}  // namespace zolvi
