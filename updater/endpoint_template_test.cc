#include "updater/endpoint_template.h"

#include <gtest/gtest.h>

#include "base/build_settings.h"

namespace zolvi::updater {
namespace {

TEST(EndpointTemplate, FillsPlaceholdersInPathAndQuery) {
  struct {
    std::string_view endpoint, version, target;
    BundleType bundle;
    std::string_view href;
  } cases[] = {
      {"https://updates.example/api/updates/{{target}}/{{arch}}/{{current_version}}", "0.2.0", "windows",
       BundleType::kNsis, "https://updates.example/api/updates/windows/x86_64/0.2.0"},
      {"https://updates.example/api/updates/{{target}}/{{arch}}/{{current_version}}", "1.0.0+7", "windows",
       BundleType::kNsis, "https://updates.example/api/updates/windows/x86_64/1.0.0%2B7"},
      {"https://h/{{target}}/latest?v={{current_version}}&b={{bundle_type}}&a={{arch}}", "1.0.0-rc.1+7",
       "windows", BundleType::kNsis, "https://h/windows/latest?v=1.0.0-rc.1%2B7&b=nsis&a=x86_64"},
      {"https://h/{{bundle_type}}/{{target}}", "0.2.0", "beta", BundleType::kNsis, "https://h/nsis/beta"},
      {"https://h/{{bundle_type}}", "0.2.0", "windows", BundleType::kUnknown, "https://h/unknown"},
      {"https://h/{{target}}/{{target}}?t={{target}}", "0.2.0", "windows", BundleType::kNsis,
       "https://h/windows/windows?t=windows"},
      {"https://h/{{current_version}}/", "0.2.0", "a/../b", BundleType::kNsis, "https://h/0.2.0/"},
      {"https://h/{{target}}/x", "0.2.0", "a/../b", BundleType::kNsis, "https://h/b/x"},
      {"https://h/static.json", "0.2.0", "windows", BundleType::kNsis, "https://h/static.json"},
      {"https://h/{{unknown}}", "0.2.0", "windows", BundleType::kNsis, "https://h/%7B%7Bunknown%7D%7D"},
  };
  for (const auto& c : cases) {
    auto endpoint = Url::parse(c.endpoint).value();
    auto url =
        fill_endpoint_template(endpoint, Version::parse(c.version).value(), c.target, "x86_64", c.bundle);
    ASSERT_TRUE(url.ok()) << c.endpoint << ": " << url.error();
    EXPECT_EQ(url->href(), c.href) << "template " << c.endpoint << ", version " << c.version;
  }
}

TEST(EndpointTemplate, TheCompiledInEndpointAsksForThisBuild) {
  auto endpoint = Url::parse(settings::kUpdateEndpoint).value();
  auto url = fill_endpoint_template(endpoint, Version::parse("0.2.0").value(), "windows", "x86_64",
                                    current_bundle_type());
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->path(), "/api/updates/windows/x86_64/0.2.0");
  EXPECT_EQ(url->scheme(), "https");
}

TEST(EndpointTemplate, PassesOnTheUrlParsersMessage) {
  auto endpoint = Url::parse("https://{{target}}.example/").value();
  auto url =
      fill_endpoint_template(endpoint, Version::parse("0.2.0").value(), "a b", "x86_64", BundleType::kNsis);
  ASSERT_FALSE(url.ok()) << url->href();
  EXPECT_EQ(url.error(), "invalid domain character");
}

TEST(EndpointTemplate, EncodesControlsPlusAndNonAsciiBytesOfTheVersion) {
  struct {
    std::string_view in, out;
  } cases[] = {
      {"1.0.0+7", "1.0.0%2B7"},
      {"1.0.0-a-b.c", "1.0.0-a-b.c"},
      {std::string_view("\x00\x01\x1f \x7f~", 6), "%00%01%1F %7F~"},
      {"\x80\xc3\xa9\xff", "%80%C3%A9%FF"},
      {"%/?#", "%/?#"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_version_for_address(c.in), c.out);
}

}  // namespace
}  // namespace zolvi::updater
