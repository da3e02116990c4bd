/*
 * Turns address text into a Url by feeding a cleaned copy of the input, one byte at a time, to a
 * state machine that collects the scheme, credentials, host, port, path, query and fragment as
 * separate fields. The states share one text buffer and one input position, and a state passes a
 * character on by stepping that position back. Host text goes through the helpers at the top,
 * which choose between IPv6, opaque, IPv4 and domain forms. Once the end of input has been
 * consumed, the fields are moved into the Url and joined into its serialised form, so a parser
 * object serves for one run. Relative input borrows parts of the base, which must stay alive
 * during the parse.
 */
#include "base/url.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/ipv6_address.h"
#include "base/strings.h"

namespace zolvi {
namespace {

// ---------------------------------------------------------------------------
// Character classes and percent-encoding

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The sets of bytes that are written percent-encoded in each part of a URL.
// Every set holds the C0 controls and all bytes above 0x7E, so the bytes of a
// non-ASCII character are always encoded one by one.
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// The cases fall through, so the user-info set contains the path set, which in turn contains the
// query set; a character added to a lower case also joins the ones above it. '%' is in none of the
// sets, so an escape already in the input, such as "%20", is kept and not encoded a second time.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kUserinfo:
      // The range from '[' to '^' covers the four characters '[', '\\', ']' and '^'.
      if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|')
        return true;
      [[fallthrough]];
    case EncodeSet::kPath:
      if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') return true;
      [[fallthrough]];
    case EncodeSet::kQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
  }
  return false;
}

void append_encoded(std::string& out, char c, EncodeSet set) {
  auto byte = static_cast<unsigned char>(c);
  if (in_set(byte, set)) {
    append_percent_encoded(out, byte);
  } else {
    out += c;
  }
}

bool is_forbidden_host_char(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Applied to a domain after percent-decoding, so a '%' still present here came from an encoded
// one: "a%2541" decodes to "a%41" and is refused.
bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---------------------------------------------------------------------------
// Schemes

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;
};

// "file" is special but has no port, so its entry holds no value. A scheme's presence in this
// table is what makes it special; the port is a separate question.
constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

bool is_special_scheme(std::string_view scheme) {
  return std::any_of(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                     [&](const SpecialScheme& s) { return s.name == scheme; });
}

// An empty result covers both a scheme outside the table and "file", so it can't be used to tell
// whether a scheme is special.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes)
    if (s.name == scheme) return s.default_port;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Hosts

constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
constexpr std::string_view kInvalidDomainChar = "invalid domain character";
constexpr std::string_view kInvalidIdn = "invalid international domain name";

// Returns at least one part, even for empty input, which lets callers use back() without a check.
// Empty parts are kept: "a..b" gives "a", "" and "b". The parts are views into `s`, so its storage
// must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// One part of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal
// ("0x" prefix). Values beyond 2^32 are clamped; they fail either way.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  // The prefix is removed before the digits are read, so a bare "0x" has no digits left and counts
  // as 0. A lone "0" is too short for either prefix and is read as decimal.
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : in) {
    int digit;
    // Digits must fit the radix: "08" is taken as octal because of its leading zero, and the 8
    // then makes the whole number invalid.
    if (radix == 16 && is_ascii_hex(c))
      digit = hex_value(c);
    else if (is_ascii_digit(c) && c - '0' < radix)
      digit = c - '0';
    else
      return std::nullopt;
    // Clamping at 2^40 on each step keeps the next multiplication by at most 16 far within 64
    // bits, however long the input is. The clamped value is still above the largest limit
    // parse_ipv4 allows, 2^32.
    value =
        std::min<std::uint64_t>(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                                std::uint64_t{1} << 40);
  }
  return value;
}

// Whether a domain's last label is a number, which makes it an IPv4 address.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split(domain, '.');
  // One trailing dot is ignored, so "1.2.3.4." is still judged by its "4". An empty domain has a
  // single empty part and is no number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // All-digit labels count even when they aren't valid numbers. "a.08" is therefore sent to
  // parse_ipv4 and rejected there, where otherwise it would pass as an ordinary domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view in) {
  auto parts = split(in, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // This has to come before the shift below: with at most four parts, 5 - numbers.size() stays
  // between 1 and 4.
  if (parts.size() > 4) return make_error(std::string(kInvalidIpv4));
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return make_error(std::string(kInvalidIpv4));
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return make_error(std::string(kInvalidIpv4));
  // The limit for the last part depends on how many bytes it fills: 2^32 when it stands alone,
  // 2^24 after one other part, and 256 when there are four.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
    return make_error(std::string(kInvalidIpv4));
  std::uint64_t address = numbers.back();
  // Part i belongs in byte i from the left, so the first is shifted by 24 bits, the second by 16
  // and the third by 8.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// Used for hosts of non-special schemes. Nothing is decoded or lower-cased, and '%' is allowed, so
// existing escapes survive as written. Empty input gives an empty host, not an error.
Result<std::string> parse_opaque_host(std::string_view in) {
  std::string out;
  for (char c : in) {
    if (is_forbidden_host_char(static_cast<unsigned char>(c)))
      return make_error(std::string(kInvalidDomainChar));
    append_encoded(out, c, EncodeSet::kC0Control);
  }
  return out;
}

// The prefix is matched without regard to case because this runs before the domain is lower-cased.
bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// International domain names go through UTS #46 processing (non-transitional,
// no STD3 rules). A domain of ASCII labels none of which is an A-label needs
// nothing but lower-casing.
Result<std::string> domain_to_ascii(const std::string& domain) {
  bool needs_idna = false;
  for (auto label : split(domain, '.'))
    if (starts_with_ace_prefix(label)) needs_idna = true;
  for (char c : domain)
    if (static_cast<unsigned char>(c) >= 0x80) needs_idna = true;

  std::string ascii;
  if (!needs_idna) {
    ascii = domain;
    for (char& c : ascii) c = ascii_lower(c);
  } else {
    char* out = nullptr;
    int rc = idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    // Takes ownership before the result is checked, so the library's buffer is released on the
    // error return as well as after the copy.
    std::unique_ptr<char, decltype(&idn2_free)> owned(out, &idn2_free);
    if (rc != IDN2_OK || out == nullptr) return make_error(std::string(kInvalidIdn));
    ascii = out;
  }
  if (ascii.empty()) return make_error("empty host");
  // The check runs on the converted name, so it also catches characters that arrived
  // percent-encoded: "a%2Fb" has become "a/b" by now and fails on the slash.
  for (char c : ascii)
    if (is_forbidden_domain_char(static_cast<unsigned char>(c)))
      return make_error(std::string(kInvalidDomainChar));
  return ascii;
}

// Brackets are tested first, because an IPv6 address is accepted for special and non-special
// schemes alike. After that, `is_opaque` picks the plain treatment, and the rest are domains that
// may turn out to be IPv4 addresses.
Result<std::string> parse_host(std::string_view in, bool is_opaque) {
  if (!in.empty() && in.front() == '[') {
    if (in.back() != ']' || in.size() < 2) return make_error(std::string(kInvalidIpv6Address));
    auto address = parse_ipv6(in.substr(1, in.size() - 2));
    if (!address) return address.take_error();
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (is_opaque) return parse_opaque_host(in);
  // Decoding comes before the domain conversion so that a name written in escaped UTF-8 is treated
  // like the same name written directly.
  auto ascii = domain_to_ascii(percent_decode(in));
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---------------------------------------------------------------------------
// Paths

bool is_windows_drive_letter(std::string_view s) {
  // Accepts both "C:" and the older spelling "C|". The path state rewrites the second to the
  // first, which is the form the normalized check below looks for.
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// The letter must be a whole segment: "C:" and "C:/x" match, while "C:x" doesn't.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}
// The escaped spellings have to be recognised too, because path encoding leaves "%2e" as it is and
// the segment would otherwise survive dot removal.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

}  // namespace

// ---------------------------------------------------------------------------
// The parser: one pass of the URL standard's state machine over the input.

class UrlParser {
 public:
  // Builds a filtered copy, so positions in the parser refer to `input_` and not to the caller's
  // text. The base is kept as a pointer.
  UrlParser(std::string_view input, const Url* base) : base_(base) {
    // Leading and trailing C0 controls and spaces are dropped, and tabs and
    // newlines anywhere are ignored.
    std::size_t begin = 0, end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
    input_.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i)
      if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') input_ += input[i];
    // An opaque base has no segments to inherit, so its list stays empty.
    if (base_ && !base_->opaque_path_) base_path_ = split_path(base_->path_);
  }

  Result<Url> parse();

 private:
  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  // Undoes the joining in finish(): "/a/b" gives "a" and "b", "/" gives one empty segment, and ""
  // gives none. Dropping the first character relies on a non-opaque path being empty or starting
  // with '/'.
  static std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> segments;
    if (path.empty()) return segments;
    for (auto s : split(std::string_view(path).substr(1), '/')) segments.emplace_back(s);
    return segments;
  }

  // Going through unsigned char keeps bytes from 0x80 up positive, so byte 0xFF can't be mistaken
  // for the -1 that marks the end.
  int at(std::size_t i) const { return i < input_.size() ? static_cast<unsigned char>(input_[i]) : -1; }
  // The text after the current character, which itself is not included; empty at or near the end.
  std::string_view remaining() const {
    return pointer_ + 1 < input_.size() ? std::string_view(input_).substr(pointer_ + 1) : std::string_view();
  }
  bool special() const { return is_special_scheme(scheme_); }

  void copy_authority_from_base() {
    username_ = base_->username_;
    password_ = base_->password_;
    host_ = base_->host_;
    port_ = base_->port_;
  }

  void shorten_path() {
    if (scheme_ == "file" && path_.size() == 1 && is_normalized_windows_drive_letter(path_[0])) return;
    if (!path_.empty()) path_.pop_back();
  }

  Status step(State& state, int c);
  Url finish();

  std::string input_;
  const Url* base_;
  std::vector<std::string> base_path_;
  // An index into `input_`. It may wrap below zero within a step, and the loop's increment brings
  // it back before it is read.
  std::size_t pointer_ = 0;
  // Text gathered by the current state. States empty it before handing over, except where
  // kFileHost passes a drive letter on to kPath.
  std::string buffer_;
  bool at_sign_seen_ = false;
  // Set while the host is between '[' and ']', where a ':' is part of an IPv6 address and doesn't
  // start the port.
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  // Segments without their slashes, already percent-encoded. Unused when `opaque_` is set, as the
  // path is then in `opaque_path_`.
  std::vector<std::string> path_;
  bool opaque_ = false;
  std::string opaque_path_;
  // Must hold a value, if only "", before kQuery is entered, because that state appends through
  // it. The same goes for `fragment_` and kFragment.
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

Result<Url> UrlParser::parse() {
  State state = State::kSchemeStart;
  // The pointer runs one past the end so that every state sees the end of
  // input; parsing ends when a state has taken the end without stepping back.
  for (pointer_ = 0;; ++pointer_) {
    const std::size_t read_at = pointer_;
    const int c = at(pointer_);
    if (auto s = step(state, c); !s) return s.take_error();
    if (c == -1 && pointer_ == read_at) break;
  }
  return finish();
}

// Handles the character at the pointer (-1 at the end) in `state`. A state
// that wants the next state to see the same character moves the pointer back
// by one (wrapping, when at the start, as the loop's increment undoes it).
Status UrlParser::step(State& state, int c) {
  auto back = [this] { --pointer_; };
  switch (state) {
    case State::kSchemeStart:
      if (is_ascii_alpha(c)) {
        buffer_ += ascii_lower(static_cast<char>(c));
        state = State::kScheme;
      } else {
        state = State::kNoScheme;
        back();
      }
      return {};

    case State::kScheme:
      if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += ascii_lower(static_cast<char>(c));
      } else if (c == ':') {
        scheme_ = std::move(buffer_);
        // A moved-from string has an unspecified value, so it is cleared before another state
        // collects text in it.
        buffer_.clear();
        if (scheme_ == "file") {
          state = State::kFile;
        } else if (special() && base_ && base_->scheme_ == scheme_) {
          state = State::kSpecialRelativeOrAuthority;
        } else if (special()) {
          state = State::kSpecialAuthoritySlashes;
        } else if (remaining().starts_with('/')) {
          state = State::kPathOrAuthority;
          ++pointer_;
        } else {
          opaque_ = true;
          state = State::kOpaquePath;
        }
      } else {
        buffer_.clear();
        state = State::kNoScheme;
        // What looked like a scheme had no ':' after it, as in "foo/bar", so reading starts again
        // from the first character.
        pointer_ = static_cast<std::size_t>(-1);
      }
      return {};

    case State::kNoScheme:
      if (!base_) return make_error("relative URL without a base");
      // An opaque path can't be resolved against, so the one relative form allowed is a fragment:
      // "#x" on "mailto:a" gives "mailto:a#x".
      if (base_->opaque_path_ && c != '#') return make_error("relative URL with a cannot-be-a-base base");
      if (base_->opaque_path_) {
        scheme_ = base_->scheme_;
        opaque_ = true;
        opaque_path_ = base_->path_;
        query_ = base_->query_;
        fragment_ = "";
        state = State::kFragment;
      } else {
        state = base_->scheme_ != "file" ? State::kRelative : State::kFile;
        back();
      }
      return {};

    case State::kSpecialRelativeOrAuthority:
      if (c == '/' && remaining().starts_with('/')) {
        state = State::kSpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state = State::kRelative;
        back();
      }
      return {};

    case State::kPathOrAuthority:
      if (c == '/') {
        state = State::kAuthority;
      } else {
        state = State::kPath;
        back();
      }
      return {};

    case State::kRelative:
      // Must come first, since special() looks at `scheme_`, and the backslash test below depends
      // on it.
      scheme_ = base_->scheme_;
      if (c == '/' || (special() && c == '\\')) {
        state = State::kRelativeSlash;
      } else {
        copy_authority_from_base();
        // Starts from the full base path. With "?" or "#", or with empty input, it is kept whole;
        // empty input also keeps the base's query but not its fragment.
        path_ = base_path_;
        query_ = base_->query_;
        if (c == '?') {
          query_ = "";
          state = State::kQuery;
        } else if (c == '#') {
          fragment_ = "";
          state = State::kFragment;
        } else if (c != -1) {
          query_.reset();
          // The base's last segment gives way to the new text, so "c" against "/a/b" becomes
          // "/a/c".
          shorten_path();
          state = State::kPath;
          back();
        }
      }
      return {};

    // A second slash, as in "//h/p", means a new host under the base's scheme. A single one, as in
    // "/p", keeps the base's authority but none of its path, because `path_` is still empty.
    case State::kRelativeSlash:
      if (special() && (c == '/' || c == '\\')) {
        state = State::kSpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state = State::kAuthority;
      } else {
        copy_authority_from_base();
        state = State::kPath;
        back();
      }
      return {};

    case State::kSpecialAuthoritySlashes:
      if (c == '/' && remaining().starts_with('/')) {
        state = State::kSpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state = State::kSpecialAuthorityIgnoreSlashes;
        back();
      }
      return {};

    case State::kSpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state = State::kAuthority;
        back();
      }
      return {};

    case State::kAuthority:
      if (c == '@') {
        // An earlier '@' turns out to belong to the credentials once another follows. In "a@b@h"
        // the second one makes the buffer "%40b", and the username becomes "a%40b".
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (char b : buffer_) {
          // The first ':' divides username from password; later ones are part of the password and
          // are written as "%3A". The flag is a member so that it holds across several '@'.
          if (b == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          append_encoded(password_token_seen_ ? password_ : username_, b, EncodeSet::kUserinfo);
        }
        buffer_.clear();
      } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) return make_error("empty host");
        pointer_ -= buffer_.size() + 1;
        buffer_.clear();
        state = State::kHost;
      } else {
        buffer_ += static_cast<char>(c);
      }
      return {};

    case State::kHost:
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) return make_error("empty host");
        auto host = parse_host(buffer_, !special());
        if (!host) return host.take_error();
        host_ = std::move(*host);
        buffer_.clear();
        state = State::kPort;
      } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        back();
        if (special() && buffer_.empty()) return make_error("empty host");
        auto host = parse_host(buffer_, !special());
        if (!host) return host.take_error();
        host_ = std::move(*host);
        buffer_.clear();
        state = State::kPathStart;
      } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(c);
      }
      return {};

    case State::kPort:
      if (is_ascii_digit(c)) {
        buffer_ += static_cast<char>(c);
        // Leading zeros aren't counted, so "00000080" is still port 80. More than five significant
        // digits fail at once, which keeps the number small enough for strtoul.
        if (buffer_.size() > 5 && buffer_.find_first_not_of('0') != std::string::npos &&
            buffer_.size() - buffer_.find_first_not_of('0') > 5)
          return make_error("invalid port number");
      } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (!buffer_.empty()) {
          unsigned long port = std::strtoul(buffer_.c_str(), nullptr, 10);
          if (port > 65535) return make_error("invalid port number");
          if (default_port(scheme_) == port)
            port_.reset();
          else
            port_ = static_cast<std::uint16_t>(port);
          buffer_.clear();
        }
        state = State::kPathStart;
        back();
      } else {
        return make_error("invalid port number");
      }
      return {};

    case State::kFile:
      scheme_ = "file";
      host_ = "";
      if (c == '/' || c == '\\') {
        state = State::kFileSlash;
      } else if (base_ && base_->scheme_ == "file") {
        host_ = base_->host_;
        path_ = base_path_;
        query_ = base_->query_;
        if (c == '?') {
          query_ = "";
          state = State::kQuery;
        } else if (c == '#') {
          fragment_ = "";
          state = State::kFragment;
        } else if (c != -1) {
          query_.reset();
          if (!starts_with_windows_drive_letter(std::string_view(input_).substr(pointer_)))
            shorten_path();
          else
            path_.clear();
          state = State::kPath;
          back();
        }
      } else {
        state = State::kPath;
        back();
      }
      return {};

    case State::kFileSlash:
      if (c == '/' || c == '\\') {
        state = State::kFileHost;
      } else {
        if (base_ && base_->scheme_ == "file") {
          host_ = base_->host_;
          if (!starts_with_windows_drive_letter(std::string_view(input_).substr(pointer_)) &&
              !base_path_.empty() && is_normalized_windows_drive_letter(base_path_[0]))
            path_.push_back(base_path_[0]);
        }
        state = State::kPath;
        back();
      }
      return {};

    case State::kFileHost:
      if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
        back();
        if (is_windows_drive_letter(buffer_)) {
          // "file://C:/x": the drive letter is the first path segment, and
          // the buffer carries it into the path state.
          state = State::kPath;
        } else if (buffer_.empty()) {
          host_ = "";
          state = State::kPathStart;
        } else {
          auto host = parse_host(buffer_, !special());
          if (!host) return host.take_error();
          host_ = *host == "localhost" ? std::string() : std::move(*host);
          buffer_.clear();
          state = State::kPathStart;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return {};

    case State::kPathStart:
      if (special()) {
        state = State::kPath;
        if (c != '/' && c != '\\') back();
      } else if (c == '?') {
        query_ = "";
        state = State::kQuery;
      } else if (c == '#') {
        fragment_ = "";
        state = State::kFragment;
      } else if (c != -1) {
        state = State::kPath;
        if (c != '/') back();
      }
      return {};

    case State::kPath: {
      bool slash = c == '/' || (special() && c == '\\');
      if (c == -1 || slash || c == '?' || c == '#') {
        // Dot segments are judged once complete. When no slash follows, an empty segment is added
        // to keep the trailing slash: "/a/b/.." gives "/a/" and "/a/." gives "/a/". With a slash,
        // the next segment supplies it, so "/a/../b" gives "/b".
        if (is_double_dot(buffer_)) {
          shorten_path();
          if (!slash) path_.emplace_back();
        } else if (is_single_dot(buffer_) && !slash) {
          path_.emplace_back();
        } else if (!is_single_dot(buffer_)) {
          // Only the first segment of a file path can be a drive letter, and it is stored with ':'
          // so that shorten_path recognises it later.
          if (scheme_ == "file" && path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
          path_.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (c == '?') {
          query_ = "";
          state = State::kQuery;
        } else if (c == '#') {
          fragment_ = "";
          state = State::kFragment;
        }
      } else {
        append_encoded(buffer_, static_cast<char>(c), EncodeSet::kPath);
      }
      return {};
    }

    case State::kOpaquePath:
      if (c == '?') {
        query_ = "";
        state = State::kQuery;
      } else if (c == '#') {
        fragment_ = "";
        state = State::kFragment;
      } else if (c == ' ') {
        // A space right before the query or fragment is encoded so that the
        // serialised URL keeps it.
        int next = at(pointer_ + 1);
        opaque_path_ += next == '?' || next == '#' ? "%20" : " ";
      } else if (c != -1) {
        append_encoded(opaque_path_, static_cast<char>(c), EncodeSet::kC0Control);
      }
      return {};

    case State::kQuery:
      if (c == '#' || c == -1) {
        // The special set also encodes the apostrophe. The query is buffered and encoded in one go
        // when '#' or the end is reached.
        EncodeSet set = special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery;
        for (char b : buffer_) append_encoded(*query_, b, set);
        buffer_.clear();
        if (c == '#') {
          fragment_ = "";
          state = State::kFragment;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return {};

    case State::kFragment:
      if (c != -1) append_encoded(*fragment_, static_cast<char>(c), EncodeSet::kFragment);
      return {};
  }
  return {};
}

// Moves most fields out of the parser, leaving it unfit for another parse.
Url UrlParser::finish() {
  Url url;
  url.scheme_ = std::move(scheme_);
  url.username_ = std::move(username_);
  url.password_ = std::move(password_);
  url.host_ = std::move(host_);
  url.port_ = port_;
  url.opaque_path_ = opaque_;
  if (opaque_) {
    url.path_ = std::move(opaque_path_);
  } else {
    // The segments are copied, not moved, because `path_` is examined again below when deciding on
    // the "/." prefix.
    for (const auto& segment : path_) url.path_ += "/" + segment;
  }
  url.query_ = std::move(query_);
  url.fragment_ = std::move(fragment_);

  // Appended piece by piece: a `"x" + text` temporary here makes GCC's
  // -Wrestrict see an overlap that cannot happen.
  std::string& href = url.href_;
  href = url.scheme_;
  href += ':';
  if (url.host_) {
    href += "//";
    if (!url.username_.empty() || !url.password_.empty()) {
      href += url.username_;
      if (!url.password_.empty()) href.append(1, ':').append(url.password_);
      href += '@';
    }
    href += *url.host_;
    if (url.port_) href.append(1, ':').append(std::to_string(*url.port_));
  } else if (!opaque_ && path_.size() > 1 && path_[0].empty()) {
    // Without the "/." a path starting with "//" would read as a host.
    href += "/.";
  }
  href += url.path_;
  if (url.query_) href.append(1, '?').append(*url.query_);
  if (url.fragment_) href.append(1, '#').append(*url.fragment_);
  return url;
}

Result<Url> Url::parse(std::string_view input, const Url* base) { return UrlParser(input, base).parse(); }

std::optional<std::uint16_t> Url::port_or_default() const {
  if (port_) return port_;
  return default_port(scheme_);
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string origin_of(std::string_view address) {
  auto url = Url::parse(address);
  if (!url || (url->scheme() != "http" && url->scheme() != "https") || !url->host()) return {};
  // Credentials, path, query and fragment are left out, so addresses that differ only in those
  // share one origin.
  std::string origin = url->scheme() + "://" + *url->host();
  if (url->port()) origin.append(1, ':').append(std::to_string(*url->port()));
  return origin;
}

}  // namespace zolvi
