#include "base/version.h"

#include <gtest/gtest.h>

namespace zolvi {
namespace {

TEST(Version, ParsesAndWritesCanonicalText) {
  struct {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  } cases[] = {
      {"0.2.0", 0, 2, 0, {}, {}},
      {"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
      {"1.0.0+7", 1, 0, 0, {}, {"7"}},
      {"1.2.3-rc.0-x+build.007.a-b", 1, 2, 3, {"rc", "0-x"}, {"build", "007", "a-b"}},
      {"18446744073709551615.0.10", UINT64_MAX, 0, 10, {}, {}},
      {"1.0.0--", 1, 0, 0, {"-"}, {}},
  };
  for (const auto& c : cases) {
    auto v = Version::parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error();
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre_release, c.pre) << c.text;
    EXPECT_EQ(v->build, c.build) << c.text;
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(Version, RefusesWithMessagesNamingTheWrongPart) {
  struct {
    std::string_view text, error;
  } cases[] = {
      {"", "empty string, expected a semantic version"},
      {"1.2", "unexpected end of input after minor version number, expected '.'"},
      {"1", "unexpected end of input after major version number, expected '.'"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.02.3", "invalid leading zero in minor version number"},
      {"1.2.00", "invalid leading zero in patch version number"},
      {"v1.0.0", "unexpected character 'v' while parsing major version number"},
      {"V0.3.0", "unexpected character 'V' while parsing major version number"},
      {" 1.0.0", "unexpected character ' ' while parsing major version number"},
      {"1.x.0", "unexpected character 'x' while parsing minor version number"},
      {"1,0.0", "unexpected character ',' after major version number, expected '.'"},
      {"1.0.0 ", "unexpected character ' ' after patch version number"},
      {"1.0.0.0", "unexpected character '.' after patch version number"},
      {"1.0.0-", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a..b", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a.", "empty identifier segment in pre-release identifier"},
      {"1.0.0-01", "invalid leading zero in pre-release identifier"},
      {"1.0.0-a_b", "unexpected character '_' after pre-release identifier"},
      {"1.0.0-+b", "empty identifier segment in pre-release identifier"},
      {"1.0.0+", "empty identifier segment in build metadata"},
      {"1.0.0+a+b", "unexpected character '+' after build metadata"},
      {"1.0.0+\xC3\xA9", "unexpected character '\\xC3' while parsing build metadata"},
      {"18446744073709551616.0.0", "major version number is too large"},
      {"1.0.99999999999999999999", "patch version number is too large"},
  };
  for (const auto& c : cases) {
    auto v = Version::parse(c.text);
    ASSERT_FALSE(v.ok()) << "accepted: " << c.text;
    EXPECT_EQ(v.error(), c.error) << "input: " << c.text;
  }
}

TEST(Version, RanksWithBuildMetadataTakingPart) {
  // Strictly ascending.
  const char* ordered[] = {
      "0.2.0-beta",    "0.2.0",
      "0.2.0+1",       "1.0.0-2",
      "1.0.0-10",      "1.0.0-a",
      "1.0.0-alpha",   "1.0.0-alpha+b",
      "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",    "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",         "1.0.0+1",
      "1.0.0+01",      "1.0.0+2",
      "1.0.0+10",      "1.0.0+10.a",
      "1.0.0+A",       "1.0.0+a",
      "1.0.0+a.1",     "1.0.1",
      "1.1.0",         "2.0.0",
      "10.0.0",        "18446744073709551615.0.0",
  };
  std::vector<Version> versions;
  for (const char* text : ordered) versions.push_back(Version::parse(text).value());
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      auto expected = i <=> j;
      EXPECT_EQ(versions[i] <=> versions[j], expected) << ordered[i] << " vs " << ordered[j];
      EXPECT_EQ(versions[i] == versions[j], i == j) << ordered[i] << " vs " << ordered[j];
    }
  }
}

TEST(Version, DecidesWhatCountsAsAnUpdate) {
  struct {
    NewerTest test;
    std::string_view running, release;
    bool newer;
  } cases[] = {
      {NewerTest::kStrictlyGreater, "0.2.0", "0.3.0", true},
      {NewerTest::kStrictlyGreater, "0.2.0", "0.2.0+1", true},
      {NewerTest::kStrictlyGreater, "0.2.0", "0.2.0", false},
      {NewerTest::kStrictlyGreater, "0.2.0+1", "0.2.0+1", false},
      {NewerTest::kStrictlyGreater, "0.2.0", "0.2.0-beta", false},
      {NewerTest::kStrictlyGreater, "0.2.0", "0.1.0", false},
      {NewerTest::kDiffers, "0.2.0", "0.1.0", true},
      {NewerTest::kDiffers, "0.2.0", "0.2.0", false},
      {NewerTest::kDiffers, "0.2.0", "0.2.0+1", true},
      {NewerTest::kDiffers, "0.2.0", "0.3.0", true},
  };
  for (const auto& c : cases) {
    auto running = Version::parse(c.running).value();
    auto release = Version::parse(c.release).value();
    EXPECT_EQ(is_newer(c.test, running, release), c.newer)
        << c.release << " for running " << c.running
        << (c.test == NewerTest::kDiffers ? " (differs)" : " (strictly greater)");
  }
}

}  // namespace
}  // namespace zolvi
