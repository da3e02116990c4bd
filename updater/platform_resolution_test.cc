/*
 * Runs resolve_platform on releases built through read_release, so the two are exercised together.
 * The first test varies the table's keys, the override and the bundle type, and compares either
 * the chosen key or the whole failure text. The second checks that a release with one build gives
 * that build whatever the target or bundle.
 */
#include "updater/platform_resolution.h"

#include <gtest/gtest.h>

namespace zolvi::updater {
namespace {

using nlohmann::json;

// Each signature is "sig-" followed by its own key, so a test can tell from the returned entry
// which key was chosen.
ReleaseInfo table_release(std::initializer_list<const char*> keys) {
  // Must start as an object: with no keys a default json would stay null, which read_release takes
  // as no table, and it would then fail for want of a url.
  json platforms = json::object();
  for (const char* key : keys)
    platforms[key] = {{"url", std::string("https://x/") + key}, {"signature", std::string("sig-") + key}};
  return read_release(json{{"version", "0.3.0"}, {"platforms", platforms}}).value();
}

TEST(PlatformResolution, PicksTheFirstCandidateOrFailsWithTheExactText) {
  struct {
    std::initializer_list<const char*> keys;
    std::optional<std::string_view> target;
    BundleType bundle;
    std::string_view expected;  // the chosen key, or the failure text
  } cases[] = {
      {{"windows-x86_64"}, std::nullopt, BundleType::kNsis, "windows-x86_64"},
      {{"windows-x86_64", "windows-x86_64-nsis"}, std::nullopt, BundleType::kNsis, "windows-x86_64-nsis"},
      {{"windows-x86_64-msi", "windows-x86_64"}, std::nullopt, BundleType::kMsi, "windows-x86_64-msi"},
      {{"windows-x86_64-msi"},
       std::nullopt,
       BundleType::kNsis,
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
       "response `platforms` object"},
      {{},
       std::nullopt,
       BundleType::kNsis,
       "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
       "response `platforms` object"},
      {{"windows-x86_64-nsis"},
       std::nullopt,
       BundleType::kUnknown,
       "None of the fallback platforms `[\"windows-x86_64\"]` were found in the response `platforms` object"},
      {{"windows-x86_64"}, std::nullopt, BundleType::kUnknown, "windows-x86_64"},
      // An override is the only key looked up, byte for byte.
      {{"beta", "windows-x86_64"}, "beta", BundleType::kNsis, "beta"},
      {{"windows-x86_64", "windows-x86_64-nsis"},
       "beta",
       BundleType::kNsis,
       "the platform `beta` was not found in the response `platforms` object"},
      {{"Beta"},
       "beta",
       BundleType::kNsis,
       "the platform `beta` was not found in the response `platforms` object"},
      {{"windows-x86_64"},
       "windows",
       BundleType::kNsis,
       "the platform `windows` was not found in the response `platforms` object"},
  };
  for (const auto& c : cases) {
    auto release = table_release(c.keys);
    auto entry = resolve_platform(release, "windows", "x86_64", c.target, c.bundle);
    // Dropping the four characters of "sig-" turns "sig-windows-x86_64" back into
    // "windows-x86_64"; a failure gives its text instead, so one comparison serves both kinds of
    // case.
    std::string got = entry ? entry->signature.substr(4) : entry.error();
    EXPECT_EQ(got, c.expected) << "target " << c.target.value_or("(none)") << ", bundle "
                               << bundle_type_name(c.bundle);
  }
}

TEST(PlatformResolution, TheSingleEntryFormServesEveryPlatform) {
  auto release =
      read_release(json::parse(R"({"version": "0.3.0", "url": "https://x/a.exe", "signature": "sig"})"))
          .value();
  // Neither an arbitrary override nor a bundle type foreign to "windows" may make a difference
  // here, since no key is looked up.
  for (auto target : {std::optional<std::string_view>(), std::optional<std::string_view>("anything")}) {
    for (auto bundle : {BundleType::kNsis, BundleType::kUnknown, BundleType::kDeb}) {
      auto entry = resolve_platform(release, "windows", "x86_64", target, bundle);
      ASSERT_TRUE(entry.ok()) << entry.error();
      EXPECT_EQ(entry->signature, "sig");
      EXPECT_EQ(entry->url.href(), "https://x/a.exe");
    }
  }
}

}  // namespace
}  // namespace zolvi::updater
