/*
 * Feeds JSON texts to read_release and checks what comes back. One test holds the refusals, with
 * the exact text of each, and two hold accepted replies: the form with one build at the top level
 * and the form with a table. json::parse sits in front, so the replies must be well-formed JSON;
 * what is tested is the reading of the parsed value, not of the text.
 */
#include "updater/release_reader.h"

#include <gtest/gtest.h>

namespace zolvi::updater {
namespace {

using nlohmann::json;

// Several rows hold two faults, and the expected text shows which is met first. With {"url":
// "a.exe", "signature": 1} the signature's type is reported, as "signature" sorts before "url"
// whatever their order in the text. In the row with entries "a" and "b", the good "a" is read,
// then "b" fails on its port before its missing signature is noticed. Moving a check in the reader
// changes these results.
TEST(ReleaseReader, RefusesWithTheFirstFailureInReadingOrder) {
  struct {
    const char* reply;
    std::string_view error;
  } cases[] = {
      {R"([])", "invalid type: sequence, expected a map"},
      {R"("0.3.0")", "invalid type: string \"0.3.0\", expected a map"},
      {R"({})", "missing field `version`"},
      {R"({"url": "https://x/a.exe", "signature": "s"})", "missing field `version`"},
      {R"({"version": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"version": -5})", "invalid type: integer `-5`, expected a string"},
      {R"({"version": 1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"version": null})", "invalid type: null, expected a string"},
      {R"({"version": true})", "invalid type: boolean `true`, expected a string"},
      {R"({"version": ["0.3.0"]})", "invalid type: sequence, expected a string"},
      {R"({"version": {}})", "invalid type: map, expected a string"},
      {R"({"version": "V0.3.0"})", "unexpected character 'V' while parsing major version number"},
      {R"({"version": "1.2"})", "unexpected end of input after minor version number, expected '.'"},
      {R"({"version": "01.2.3"})", "invalid leading zero in major version number"},
      {R"({"version": "v"})", "empty string, expected a semantic version"},
      // "name" sorts before "version": the duplicate is found at "version".
      {R"({"name": "0.3.0", "version": "0.3.0", "url": "https://x/a", "signature": "s"})",
       "duplicate field `version`"},
      {R"({"name": "0.3.0", "version": 5})", "duplicate field `version`"},
      {R"({"name": 5, "version": "0.3.0"})", "invalid type: integer `5`, expected a string"},
      {R"({"name": "x", "version": "0.3.0"})", "unexpected character 'x' while parsing major version number"},
      // Members sorting before "version" fail before it is missed.
      {R"({"notes": 1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"pub_date": true, "version": "0.3.0"})", "invalid type: boolean `true`, expected a string"},
      {R"({"platforms": [], "version": "0.3.0"})", "invalid type: sequence, expected a map"},
      {R"({"platforms": {"windows-x86_64": "x"}})", "invalid type: string \"x\", expected a map"},
      {R"({"platforms": {"windows-x86_64": {"signature": "s"}}, "version": "0.3.0"})", "missing field `url`"},
      {R"({"platforms": {"windows-x86_64": {"url": "https://x/a"}}, "version": "0.3.0"})",
       "missing field `signature`"},
      {R"({"platforms": {"windows-x86_64": {}}, "version": "0.3.0"})", "missing field `url`"},
      {R"({"platforms": {"windows-x86_64": {"url": null, "signature": "s"}}, "version": "0.3.0"})",
       "invalid type: null, expected a URL string"},
      {R"({"platforms": {"windows-x86_64": {"url": "a.exe", "signature": 1}}, "version": "0.3.0"})",
       "invalid type: integer `1`, expected a string"},
      {R"({"platforms": {"windows-x86_64": {"url": "a.exe", "signature": "s"}}, "version": "0.3.0"})",
       "invalid value: string \"a.exe\", expected a URL: relative URL without a base"},
      {R"({"platforms": {"a": {"url": "https://x/a", "signature": "s"}, "b": {"url": "https://x:y/"}},
           "version": "0.3.0"})",
       "invalid value: string \"https://x:y/\", expected a URL: invalid port number"},
      {R"({"platforms": {"a": {"url": "https://x/a", "signature": "s"}}})", "missing field `version`"},
      // The top-level url and signature are checked even beside a table.
      {R"({"platforms": {}, "url": "::", "version": "0.3.0"})",
       "invalid value: string \"::\", expected a URL: relative URL without a base"},
      {R"({"platforms": {}, "signature": 7, "version": "0.3.0"})",
       "invalid type: integer `7`, expected a string"},
      {R"({"url": 1, "version": "0.3.0"})", "invalid type: integer `1`, expected a URL string"},
      {R"({"url": "http://[::1", "version": "0.3.0"})",
       "invalid value: string \"http://[::1\", expected a URL: invalid IPv6 address"},
      // The version is missed before the date is read, the date before the url.
      {R"({"pub_date": "2024-05-01T12:00Z"})", "missing field `version`"},
      {R"({"pub_date": "2024-05-01T12:00Z", "version": "0.3.0"})",
       "invalid value for `pub_date`: expected ':' after the minute"},
      {R"({"pub_date": "2024-13-01T12:00:00Z", "version": "0.3.0"})",
       "invalid value for `pub_date`: invalid month: 13"},
      {R"({"version": "0.3.0"})", "the `url` field was not set on the updater response"},
      {R"({"platforms": null, "version": "0.3.0"})", "the `url` field was not set on the updater response"},
      {R"({"url": null, "signature": "s", "version": "0.3.0"})",
       "the `url` field was not set on the updater response"},
      {R"({"url": "https://x/a.exe", "version": "0.3.0"})",
       "the `signature` field was not set on the updater response"},
      {R"({"url": "https://x/a.exe", "signature": null, "version": "0.3.0"})",
       "the `signature` field was not set on the updater response"},
      {"{\"version\": \"0.3.0\", \"url\": \"\xC3\xA9\"}",
       "invalid value: string \"\xC3\xA9\", expected a URL: relative URL without a base"},
  };
  for (const auto& c : cases) {
    // json::parse throws on malformed text, so a typing slip in a row shows as an exception and
    // not as a wrong failure text.
    auto release = read_release(json::parse(c.reply));
    // An ASSERT, because error() below makes sense for a failed result alone; it ends the test at
    // the first reply wrongly accepted, while a wrong text lets the later rows run.
    ASSERT_FALSE(release.ok()) << "accepted: " << c.reply;
    EXPECT_EQ(release.error(), c.error) << "reply: " << c.reply;
  }
}

// The rows differ in how the version is given and agree in url and signature, so the loop checks
// those two against fixed values. The last row sets platforms, notes and pub_date to null and adds
// an unknown member: the nulls must read as absent and the extra must be ignored.
TEST(ReleaseReader, ReadsTheSingleEntryForm) {
  struct {
    const char* reply;
    // Compared with Version::to_string, so leading v letters are gone and build metadata stays:
    // "v1.0.0+7" gives "1.0.0+7".
    std::string_view version;
  } cases[] = {
      {R"({"version": "0.3.0", "url": "https://x/a.exe", "signature": "sig"})", "0.3.0"},
      {R"({"version": "v0.3.0", "url": "https://x/a.exe", "signature": "sig"})", "0.3.0"},
      {R"({"version": "vv0.3.0", "url": "https://x/a.exe", "signature": "sig"})", "0.3.0"},
      {R"({"name": "v1.0.0+7", "url": "https://x/a.exe", "signature": "sig"})", "1.0.0+7"},
      {R"({"version": "0.3.0", "platforms": null, "url": "https://x/a.exe", "signature": "sig",
           "notes": null, "pub_date": null, "other": [1, 2]})",
       "0.3.0"},
  };
  for (const auto& c : cases) {
    auto release = read_release(json::parse(c.reply));
    ASSERT_TRUE(release.ok()) << c.reply << ": " << release.error();
    EXPECT_EQ(release->version.to_string(), c.version) << c.reply;
    EXPECT_EQ(release->notes, std::nullopt);
    EXPECT_EQ(release->pub_date, std::nullopt);
    // A null `platforms` must not turn into an empty table, so the variant has to hold the single
    // entry. Asserted below, as the pointer is read next.
    const auto* entry = std::get_if<PlatformEntry>(&release->platforms);
    ASSERT_NE(entry, nullptr) << c.reply;
    EXPECT_EQ(entry->url.href(), "https://x/a.exe");
    EXPECT_EQ(entry->signature, "sig");
  }
}

// With a table present the top-level url is still read but does not reach the result, and the
// absent top-level signature is no failure. Within an entry the unknown member "extra" is skipped.
TEST(ReleaseReader, ReadsThePlatformTableFormAndIgnoresTheTopLevelEntry) {
  auto release = read_release(json::parse(R"({
    "version": "0.3.0",
    "notes": "Fixes.",
    "pub_date": "2024-05-01 12:00:00.500z",
    "url": "https://ignored.example/x",
    "platforms": {
      "windows-x86_64": {"url": "https://x/setup.exe", "signature": "s1", "extra": 1},
      "windows-x86_64-msi": {"url": "HTTPS://X/a.msi", "signature": "s2"}
    }
  })"));
  ASSERT_TRUE(release.ok()) << release.error();
  EXPECT_EQ(release->notes, "Fixes.");
  ASSERT_TRUE(release->pub_date.has_value());
  // The date goes in with a space, a fraction of 500 and a small z, and comes out in the written
  // form, with T, Z and the fraction cut to 5.
  EXPECT_EQ(format_rfc3339(*release->pub_date).value(), "2024-05-01T12:00:00.5Z");
  const auto* table = std::get_if<PlatformTable>(&release->platforms);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ(table->at("windows-x86_64").url.href(), "https://x/setup.exe");
  EXPECT_EQ(table->at("windows-x86_64").signature, "s1");
  EXPECT_EQ(table->at("windows-x86_64-msi").url.href(), "https://x/a.msi");

  // An empty table is accepted as it stands and needs no url; that no key matches comes to light
  // later, in resolve_platform.
  auto empty = read_release(json::parse(R"({"version": "0.3.0", "platforms": {}})"));
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(std::get<PlatformTable>(empty->platforms).empty());
}

}  // namespace
}  // namespace zolvi::updater
