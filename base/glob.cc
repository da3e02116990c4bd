#include "base/glob.h"

#include <cstddef>
#include <optional>

namespace zolvi {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

struct Char {
  char32_t code;
  std::size_t size;  // bytes
};

// The character at byte `at`. A byte that does not start a well-formed UTF-8
// sequence stands for itself, as U+DC80..U+DCFF: lone surrogates never come
// out of valid UTF-8, so it cannot be mistaken for a real character.
Char decode(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) return {lead, 1};
  const Char invalid{0xDC00u + lead, 1};
  std::size_t follow;
  char32_t code;
  char32_t smallest;
  if ((lead & 0xE0) == 0xC0) {
    follow = 1, code = lead & 0x1Fu, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    follow = 2, code = lead & 0x0Fu, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    follow = 3, code = lead & 0x07u, smallest = 0x10000;
  } else {
    return invalid;
  }
  if (s.size() - at <= follow) return invalid;
  for (std::size_t i = 1; i <= follow; ++i) {
    const auto byte = static_cast<unsigned char>(s[at + i]);
    if ((byte & 0xC0) != 0x80) return invalid;
    code = (code << 6) | (byte & 0x3Fu);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return invalid;
  return {code, follow + 1};
}

// Where the class opened by the "[" at `open` ends (just past its "]"), or
// none when it is never closed. A "]" first in the class, after an optional
// negation mark, is a member rather than the end. "]" is ASCII, so it never
// occurs inside a multi-byte character and a byte search is enough.
std::optional<std::size_t> class_end(std::string_view pattern, std::size_t open) {
  std::size_t at = open + 1;
  if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) ++at;
  if (at < pattern.size() && pattern[at] == ']') ++at;
  const std::size_t close = pattern.find(']', at);
  if (close == kNone) return std::nullopt;
  return close + 1;
}

// `body` is the text between "[" and its "]".
bool class_matches(std::string_view body, char32_t c) {
  bool negated = false;
  std::size_t at = 0;
  if (body[0] == '!' || body[0] == '^') negated = true, at = 1;
  bool member = false;
  while (at < body.size() && !member) {
    const Char low = decode(body, at);
    at += low.size;
    // A "-" last in the class is a member, not the start of a range.
    if (at + 1 < body.size() && body[at] == '-') {
      const Char high = decode(body, at + 1);
      at += 1 + high.size;
      member = low.code <= c && c <= high.code;
    } else {
      member = low.code == c;
    }
  }
  return member != negated;
}

// Whether `c` matches the one-character element at `p` of the pattern (a
// literal, "?" or a class; never "*"). `next` is set past the element.
bool element_matches(std::string_view pattern, std::size_t p, char32_t c, std::size_t& next) {
  if (pattern[p] == '?') {
    next = p + 1;
    return true;
  }
  if (pattern[p] == '[') {
    if (const auto end = class_end(pattern, p)) {
      next = *end;
      return class_matches(pattern.substr(p + 1, *end - p - 2), c);
    }
  }
  const Char literal = decode(pattern, p);
  next = p + literal.size;
  return literal.code == c;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy matching that remembers only the last "*": when the rest fails,
  // that star takes one more character and matching resumes after it. An
  // earlier star never needs to take more, because whatever it could take the
  // last star can take as well; so there is one restart point and no
  // exponential search.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t after_star = kNone;  // pattern position just past the last "*"
  std::size_t star_text = 0;       // where the text after that star starts now
  while (t < text.size()) {
    const Char c = decode(text, t);
    if (p < pattern.size()) {
      if (pattern[p] == '*') {
        after_star = ++p;
        star_text = t;
        continue;
      }
      std::size_t next;
      if (element_matches(pattern, p, c.code, next)) {
        p = next;
        t += c.size;
        continue;
      }
    }
    if (after_star == kNone) return false;
    star_text += decode(text, star_text).size;
    p = after_star;
    t = star_text;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace zolvi
