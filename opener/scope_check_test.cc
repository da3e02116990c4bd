/*
 * Feeds tables of targets and programs to check_scope and compares its answer with the exact
 * expected text, so the wording of a refusal is pinned along with the verdict. A test takes
 * default_url_scope() or builds its own scopes from local entry arrays, and expect_cases then
 * makes one check per row. The scopes travel as plain pointers, so they must stay alive until
 * expect_cases returns. Rows are independent of each other, and their order within a table does
 * not matter.
 */
#include "opener/scope_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zolvi::opener {
namespace {

using bridge::ProgramRule;
using bridge::Scope;
using bridge::ScopeEntry;
using bridge::ScopeTarget;

// One row of a table. A `program` of {} means that no program was named, which differs from a
// program named "": the refusal for the latter still ends in " with ".
struct ScopeCase {
  std::string target;
  std::optional<std::string> program;
  std::string expected;  // empty: allowed; otherwise the refusal text
};

// Turns success into the empty string, so a single comparison covers both outcomes and a wrong
// refusal text fails just like a wrong verdict. EXPECT_EQ lets the remaining rows run after a
// failure, which is why the message has to name the target and the program.
void expect_cases(std::span<const Scope* const> scopes, ScopeTarget kind,
                  const std::vector<ScopeCase>& cases) {
  for (const ScopeCase& c : cases) {
    const std::optional<std::string_view> program =
        c.program ? std::optional<std::string_view>(*c.program) : std::nullopt;
    Status status = check_scope(scopes, kind, c.target, program);
    const std::string got = status.ok() ? "" : status.error();
    EXPECT_EQ(got, c.expected) << "target \"" << c.target << "\"" << (c.program ? " with " + *c.program : "");
  }
}

TEST(ScopeCheckTest, DefaultScopeAllowsWebMailAndPhoneAddresses) {
  const Scope* scopes[] = {&default_url_scope()};
  expect_cases(scopes, ScopeTarget::kUrl,
               {
                   {"https://example.com", {}, ""},
                   {"https://example.com/a/b/c?x=1&y=2#top", {}, ""},
                   {"https://user:pw@10.0.0.1:8443/", {}, ""},
                   {"http://localhost/page", {}, ""},
                   {"http://", {}, ""},
                   {"https://ünicode.example/ä ö", {}, ""},
                   {"mailto:someone@example.com?subject=Hi there", {}, ""},
                   {"tel:+1-555-0100", {}, ""},
                   {"ftp://example.com/file", {}, "Not allowed to open url ftp://example.com/file"},
                   {"file:///etc/passwd", {}, "Not allowed to open url file:///etc/passwd"},
                   {"HTTPS://example.com", {}, "Not allowed to open url HTTPS://example.com"},
                   {"Mailto:x@example.com", {}, "Not allowed to open url Mailto:x@example.com"},
                   {"javascript:alert(1)", {}, "Not allowed to open url javascript:alert(1)"},
                   {" https://example.com", {}, "Not allowed to open url  https://example.com"},
                   {"https:example.com", {}, "Not allowed to open url https:example.com"},
                   {"", {}, "Not allowed to open url "},
               });
}

// These addresses, apart from the ftp one, would pass without a program, so the name alone causes
// the refusal. An empty name still counts as named.
TEST(ScopeCheckTest, DefaultScopeRefusesEveryNamedProgram) {
  const Scope* scopes[] = {&default_url_scope()};
  expect_cases(
      scopes, ScopeTarget::kUrl,
      {
          {"https://example.com", "firefox", "Not allowed to open url https://example.com with firefox"},
          {"mailto:a@example.com", "thunderbird",
           "Not allowed to open url mailto:a@example.com with thunderbird"},
          {"https://example.com", "inAppBrowser",
           "Not allowed to open url https://example.com with inAppBrowser"},
          {"https://example.com", "", "Not allowed to open url https://example.com with "},
          {"ftp://x", "firefox", "Not allowed to open url ftp://x with firefox"},
      });
}

// The https row matches the text of a default pattern, yet it is refused because that entry is for
// addresses and the question is about a path.
TEST(ScopeCheckTest, DefaultScopeHoldsNoPaths) {
  const Scope* scopes[] = {&default_url_scope()};
  expect_cases(scopes, ScopeTarget::kPath,
               {
                   {"/home/me/file.txt", {}, "Not allowed to open path /home/me/file.txt"},
                   {"https://example.com", {}, "Not allowed to open path https://example.com"},
                   {"/tmp", "nautilus", "Not allowed to open path /tmp with nautilus"},
               });
}

// With an empty span no allow entry can match, so the answer is a refusal rather than a pass by
// default.
TEST(ScopeCheckTest, NoScopeAllowsNothing) {
  expect_cases({}, ScopeTarget::kUrl,
               {{"https://example.com", {}, "Not allowed to open url https://example.com"}});
}

// The allow and the deny entries sit in separate scopes, with the allowing one first, so a check
// that settled each scope in turn would wrongly pass the evil.example rows.
TEST(ScopeCheckTest, DenyBeatsAllowAcrossScopes) {
  constexpr ScopeEntry kAllowAll[] = {{ScopeTarget::kUrl, "https://*", ProgramRule::kAny, {}}};
  constexpr ScopeEntry kDenyEvil[] = {{ScopeTarget::kUrl, "https://evil.example/*", ProgramRule::kAny, {}},
                                      {ScopeTarget::kUrl, "https://*.exe", ProgramRule::kNoneNamed, {}}};
  const Scope allow{"opener", kAllowAll, {}};
  const Scope deny{"opener", {}, kDenyEvil};
  const Scope* scopes[] = {&allow, &deny};
  expect_cases(
      scopes, ScopeTarget::kUrl,
      {
          {"https://good.example/", {}, ""},
          {"https://evil.example/", {}, "Not allowed to open url https://evil.example/"},
          {"https://evil.example/", "firefox", "Not allowed to open url https://evil.example/ with firefox"},
          {"https://good.example/setup.exe", {}, "Not allowed to open url https://good.example/setup.exe"},
          // The deny entry admits only calls without a program, so it
          // does not catch this one; the allow entry lets it through.
          {"https://good.example/setup.exe", "firefox", ""},
      });
}

// Each allow entry has a host of its own, so a row's verdict comes from one program rule alone.
// kNever refuses with and without a program. kExactly needs the whole name in the same case:
// "firefox" passes, but "Firefox", "firefox-esr" and a call without a program do not.
TEST(ScopeCheckTest, ProgramRules) {
  constexpr ScopeEntry kAllow[] = {
      {ScopeTarget::kUrl, "https://none/*", ProgramRule::kNoneNamed, {}},
      {ScopeTarget::kUrl, "https://any/*", ProgramRule::kAny, {}},
      {ScopeTarget::kUrl, "https://never/*", ProgramRule::kNever, {}},
      {ScopeTarget::kUrl, "https://firefox/*", ProgramRule::kExactly, "firefox"},
  };
  constexpr ScopeEntry kDeny[] = {
      // A deny entry that admits no call denies nothing.
      {ScopeTarget::kUrl, "https://any/never-denied", ProgramRule::kNever, {}},
      {ScopeTarget::kUrl, "https://any/no-chromium", ProgramRule::kExactly, "chromium"},
  };
  const Scope scope{"opener", kAllow, kDeny};
  const Scope* scopes[] = {&scope};
  expect_cases(
      scopes, ScopeTarget::kUrl,
      {
          {"https://none/", {}, ""},
          {"https://none/", "firefox", "Not allowed to open url https://none/ with firefox"},
          {"https://any/", {}, ""},
          {"https://any/", "firefox", ""},
          {"https://any/", "inAppBrowser", ""},
          {"https://never/", {}, "Not allowed to open url https://never/"},
          {"https://never/", "firefox", "Not allowed to open url https://never/ with firefox"},
          {"https://firefox/", "firefox", ""},
          {"https://firefox/", {}, "Not allowed to open url https://firefox/"},
          {"https://firefox/", "Firefox", "Not allowed to open url https://firefox/ with Firefox"},
          {"https://firefox/", "firefox-esr", "Not allowed to open url https://firefox/ with firefox-esr"},
          {"https://any/never-denied", {}, ""},
          {"https://any/no-chromium", "chromium",
           "Not allowed to open url https://any/no-chromium with chromium"},
          {"https://any/no-chromium", "firefox", ""},
      });
}

// A class stands for exactly one character, and "!" negates it. "a" fits [a-c] and escapes the
// deny entry; "b" fits both, so deny wins; "d" fits no allow entry. "ab" is two characters, so
// neither class fits and it is refused for want of an allow entry. In "tel:+4930123" the class
// takes the 4 and the star takes the rest.
TEST(ScopeCheckTest, ClassesInPatterns) {
  constexpr ScopeEntry kAllow[] = {
      {ScopeTarget::kUrl, "https://[a-c].example/*", ProgramRule::kNoneNamed, {}},
      {ScopeTarget::kUrl, "tel:+[0-9]*", ProgramRule::kNoneNamed, {}},
  };
  constexpr ScopeEntry kDeny[] = {{ScopeTarget::kUrl, "https://[!a].example/*", ProgramRule::kAny, {}}};
  const Scope scope{"opener", kAllow, kDeny};
  const Scope* scopes[] = {&scope};
  expect_cases(scopes, ScopeTarget::kUrl,
               {
                   {"https://a.example/", {}, ""},
                   {"https://b.example/", {}, "Not allowed to open url https://b.example/"},
                   {"https://d.example/", {}, "Not allowed to open url https://d.example/"},
                   {"https://ab.example/", {}, "Not allowed to open url https://ab.example/"},
                   {"tel:+4930123", {}, ""},
                   {"tel:+x", {}, "Not allowed to open url tel:+x"},
               });
}

TEST(ScopeCheckTest, PathEntriesApplyToPathsOnly) {
  // The second entry looks like a path but is declared for addresses. The declared kind decides,
  // not the look of the pattern, so "/srv/data" is refused when asked as a path.
  constexpr ScopeEntry kAllow[] = {
      {ScopeTarget::kPath, "/home/*/Downloads/*", ProgramRule::kNoneNamed, {}},
      {ScopeTarget::kUrl, "/srv/*", ProgramRule::kNoneNamed, {}},
  };
  constexpr ScopeEntry kDeny[] = {{ScopeTarget::kPath, "*.desktop", ProgramRule::kAny, {}}};
  const Scope scope{"opener", kAllow, kDeny};
  const Scope* scopes[] = {&scope};
  expect_cases(
      scopes, ScopeTarget::kPath,
      {
          {"/home/me/Downloads/report.pdf", {}, ""},
          {"/home/me/Downloads/sub/dir/x", {}, ""},
          {"/home/me/Downloads/evil.desktop", {}, "Not allowed to open path /home/me/Downloads/evil.desktop"},
          {"/home/me/Documents/x", {}, "Not allowed to open path /home/me/Documents/x"},
          {"/srv/data", {}, "Not allowed to open path /srv/data"},
      });
  // The same scope asked about addresses gives the opposite picture: the Downloads entry no longer
  // allows, and the "*.desktop" deny entry no longer refuses, so "/srv/x.desktop" passes.
  expect_cases(
      scopes, ScopeTarget::kUrl,
      {
          {"/home/me/Downloads/report.pdf", {}, "Not allowed to open url /home/me/Downloads/report.pdf"},
          {"/srv/x.desktop", {}, ""},
      });
}

}  // namespace
}  // namespace zolvi::opener
