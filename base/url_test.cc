#include "base/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace zolvi {
namespace {

// The getters a browser's URL object has, built from our accessors.
struct Components {
  std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

Components components_of(const Url& url) {
  Components c;
  c.href = url.href();
  c.protocol = url.scheme() + ":";
  c.username = url.username();
  c.password = url.password();
  c.hostname = url.host().value_or("");
  c.port = url.port() ? std::to_string(*url.port()) : "";
  c.host = c.hostname + (url.port() ? ":" + c.port : "");
  c.pathname = url.path();
  c.search = url.query() && !url.query()->empty() ? "?" + *url.query() : "";
  c.hash = url.fragment() && !url.fragment()->empty() ? "#" + *url.fragment() : "";
  return c;
}

// Compares one web-platform-tests case; returns "" when it passes, else what
// differs.
std::string check_case(const nlohmann::json& test) {
  const std::string input = test["input"];
  std::optional<Url> base;
  if (!test["base"].is_null()) {
    auto parsed = Url::parse(test["base"].get<std::string>());
    if (!parsed) return "base does not parse: " + parsed.error();
    base = std::move(*parsed);
  }
  auto url = Url::parse(input, base ? &*base : nullptr);
  if (test.value("failure", false)) return url ? "parsed as " + url->href() + ", expected a failure" : "";
  if (!url) return "failed with \"" + url.error() + "\", expected " + test["href"].get<std::string>();
  Components got = components_of(*url);
  std::ostringstream diff;
  auto expect = [&](const char* key, const std::string& value) {
    if (test[key].get<std::string>() != value)
      diff << key << ": got \"" << value << "\", expected \"" << test[key].get<std::string>() << "\"; ";
  };
  expect("href", got.href);
  expect("protocol", got.protocol);
  expect("username", got.username);
  expect("password", got.password);
  expect("host", got.host);
  expect("hostname", got.hostname);
  expect("port", got.port);
  expect("pathname", got.pathname);
  expect("search", got.search);
  expect("hash", got.hash);
  return diff.str();
}

// Cases we knowingly do not pass, by input. International domain names go
// through libidn2, which applies the IDNA2008 rules on top of UTS #46 mapping:
// symbols such as U+2603 SNOWMAN are valid in browsers' UTS #46 processing but
// disallowed by IDNA2008, so those hosts are refused here.
const std::set<std::string> kKnownUnsupported = {
    "ftp://%e2%98%83",
    "https://%e2%98%83",
};

TEST(Url, PassesTheWebPlatformTestsData) {
  std::ifstream file(ZOLVI_FIXTURES_DIR "/urltestdata.json");
  ASSERT_TRUE(file) << "cannot open urltestdata.json";
  const auto cases = nlohmann::json::parse(file);
  int total = 0, passed = 0, known = 0;
  for (const auto& test : cases) {
    if (!test.is_object()) continue;  // comments
    ++total;
    std::string diff = check_case(test);
    const std::string input = test["input"];
    if (diff.empty()) {
      ++passed;
    } else if (kKnownUnsupported.count(input)) {
      ++known;
    } else {
      ADD_FAILURE() << "input " << nlohmann::json(input).dump() << " base " << test["base"].dump() << ": "
                    << diff;
    }
  }
  std::cout << "URL test data: " << passed << " of " << total << " cases pass (" << (100.0 * passed / total)
            << "%), " << known << " known unsupported\n";
}

TEST(Url, RefusesWithShortExactTexts) {
  struct {
    const char* input;
    const char* base;
    const char* error;
  } cases[] = {
      {"foo/bar", nullptr, "relative URL without a base"},
      {"", nullptr, "relative URL without a base"},
      {"foo", "mailto:someone@example.com", "relative URL with a cannot-be-a-base base"},
      {"http://example.com:65536/", nullptr, "invalid port number"},
      {"http://example.com:8x/", nullptr, "invalid port number"},
      {"http://example.com:999999999999999999999/", nullptr, "invalid port number"},
      {"http://", nullptr, "empty host"},
      {"https://user:pass@/path", nullptr, "empty host"},
      {"http://1.2.3.256/", nullptr, "invalid IPv4 address"},
      {"http://0x100000000/", nullptr, "invalid IPv4 address"},
      {"http://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
      {"http://[1::2::3]/", nullptr, "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, "invalid IPv6 address"},
      {"http://[::1/", nullptr, "invalid IPv6 address"},
      {"http://exa<mple.com/", nullptr, "invalid domain character"},
      {"http://exa%25mple.com/", nullptr, "invalid domain character"},
      {"custom://a b/", nullptr, "invalid domain character"},
      {"http://%ff.com/", nullptr, "invalid international domain name"},
      {"http://xn--a.com/", nullptr, "invalid international domain name"},
  };
  for (const auto& c : cases) {
    std::optional<Url> base;
    if (c.base) base = Url::parse(c.base).value();
    auto url = Url::parse(c.input, base ? &*base : nullptr);
    ASSERT_FALSE(url.ok()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error(), c.error) << "input: " << c.input;
  }
}

TEST(Url, GivesEachComponentOfAParsedUrl) {
  auto url = Url::parse("  HTTPS://User:P%61ss@Ex\tample.COM:443/a/./b/../c%2f?q=1 2#f g\n").value();
  EXPECT_EQ(url.href(), "https://User:P%61ss@example.com/a/c%2f?q=1%202#f%20g");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "User");
  EXPECT_EQ(url.password(), "P%61ss");
  EXPECT_EQ(url.host(), "example.com");
  EXPECT_EQ(url.port(), std::nullopt);
  EXPECT_EQ(url.port_or_default(), 443);
  EXPECT_EQ(url.path(), "/a/c%2f");
  EXPECT_EQ(url.query(), "q=1%202");
  EXPECT_EQ(url.fragment(), "f%20g");
  EXPECT_TRUE(url.is_special());
  EXPECT_FALSE(url.has_opaque_path());

  auto mail = Url::parse("mailto:Someone@Example.com?subject=hi").value();
  EXPECT_EQ(mail.host(), std::nullopt);
  EXPECT_EQ(mail.path(), "Someone@Example.com");
  EXPECT_TRUE(mail.has_opaque_path());
  EXPECT_FALSE(mail.is_special());
  EXPECT_EQ(mail.port_or_default(), std::nullopt);

  auto local = Url::parse("https://127.0.0.1:47444/x").value();
  EXPECT_EQ(local.port(), 47444);
  EXPECT_EQ(local.host(), "127.0.0.1");
}

TEST(Url, KeepsBracesOfThePathEncodedAndThoseOfTheQueryAsTheyAre) {
  auto url = Url::parse("https://h/api/{{target}}/{{arch}}?v={{current_version}}#{{x}}").value();
  EXPECT_EQ(url.href(), "https://h/api/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D?v={{current_version}}#{{x}}");
}

TEST(Url, GivesTheOriginOfHttpAddressesOnly) {
  struct {
    const char* address;
    const char* origin;
  } cases[] = {
      {"http://zolvi.localhost/index.html?x#y", "http://zolvi.localhost"},
      {"https://example.com:8443/a", "https://example.com:8443"},
      {"https://example.com:443/a", "https://example.com"},
      {"HTTP://Zolvi.LocalHost", "http://zolvi.localhost"},
      {"http://user:pw@zolvi.localhost/", "http://zolvi.localhost"},
      {"http://zolvi.localhost@evil.example/", "http://evil.example"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"about:blank", ""},
      {"data:text/html,x", ""},
      {"file:///tmp/x", ""},
      {"ws://example.com/", ""},
      {"http://exa mple.com/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.address), c.origin) << "address: " << c.address;
}

TEST(Url, ResolvesAgainstABase) {
  auto base = Url::parse("https://example.com/a/b/c?q#f").value();
  struct {
    const char* input;
    const char* href;
  } cases[] = {
      {"d", "https://example.com/a/b/d"},       {"../d", "https://example.com/a/d"},
      {"/d", "https://example.com/d"},          {"//other.org/x", "https://other.org/x"},
      {"?z", "https://example.com/a/b/c?z"},    {"#g", "https://example.com/a/b/c?q#g"},
      {"", "https://example.com/a/b/c?q"},      {"http:d", "http://d/"},
      {"https:d", "https://example.com/a/b/d"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input, &base);
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.error();
    EXPECT_EQ(url->href(), c.href) << "input: " << c.input;
  }
}

}  // namespace
}  // namespace zolvi
