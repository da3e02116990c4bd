#include "updater/signed_release.h"

#include <string>
#include <vector>

#include "base/strings.h"
#include "base/version.h"

namespace zolvi::updater {
namespace {

struct Token {
  std::string_view key;
  std::string_view value;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The "key:value" tokens of `comment`, split at the first colon of each.
std::vector<Token> tokens_of(std::string_view comment) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  while (at < comment.size()) {
    while (at < comment.size() && is_blank(comment[at])) ++at;
    const std::size_t start = at;
    while (at < comment.size() && !is_blank(comment[at])) ++at;
    const std::string_view word = comment.substr(start, at - start);
    const std::size_t colon = word.find(':');
    if (colon != std::string_view::npos) tokens.push_back({word.substr(0, colon), word.substr(colon + 1)});
  }
  return tokens;
}

// The address's last path segment as a file name: percent-decoded, without
// the query or fragment, which the path does not hold.
std::string last_segment(const Url& address) {
  const std::string& path = address.path();
  const std::size_t slash = path.rfind('/');
  return percent_decode(slash == std::string::npos ? std::string_view(path)
                                                   : std::string_view(path).substr(slash + 1));
}

// Whether `named` is `version` (canonical): the same version in all five
// parts, whatever the spelling. A text that is no version names none.
bool names_version(std::string_view named, std::string_view version) {
  auto parsed = Version::parse(named);
  return parsed && parsed->to_string() == version;
}

}  // namespace

Status check_signed_release(std::string_view comment, std::string_view version, const Url& download_url,
                            SignedVersion rule) {
  const std::vector<Token> tokens = tokens_of(comment);
  bool named_version = false;
  for (const Token& token : tokens) {
    if (token.key != "version") continue;
    named_version = true;
    if (!names_version(token.value, version)) {
      return make_error("The signature is for version " + std::string(token.value) + ", not " +
                        std::string(version));
    }
  }
  if (!named_version) {
    if (rule == SignedVersion::kRequired)
      return make_error("The signature does not name the release's version");
    // A comment that names no version names the file only as it was signed,
    // which need not be the name it is published under.
    return {};
  }
  const std::string file = last_segment(download_url);
  for (const Token& token : tokens) {
    if (token.key == "file" && token.value != file) {
      return make_error("The signature is for the file " + std::string(token.value) + ", not " + file);
    }
  }
  return {};
}

}  // namespace zolvi::updater
