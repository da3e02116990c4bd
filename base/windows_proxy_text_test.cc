/*
 * Checks the proxy-list and bypass-list readers against tables of literal inputs, with one loop
 * per table. The first test compares whole vectors, so the order and number of proxies count as
 * much as their text. The second parses each address into a Url before asking for the bypass
 * decision, so its rows also rely on Url::parse. Both print the row's inputs on failure, since all
 * rows share one expectation line.
 */
#include "base/windows_proxy_text.h"

#include <gtest/gtest.h>

namespace zolvi {
namespace {

using Proxies = std::vector<std::string>;

// Blanks split entries before hosts are read, so "bad host:1" gives two proxies: "bad" with the
// default port 80, and "host" with port 1. A written port stays even where it is another scheme's
// default: "socks=socks.corp:80" keeps 80 and does not become 1080.
TEST(WindowsProxyText, ServerListsNameTheProxiesOfEachScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    // Empty when no entry serves the scheme, as with "http=web.corp:80" asked for "https".
    Proxies expected;
  } cases[] = {
      {"proxy.corp:8080", "https", {"http://proxy.corp:8080"}},
      {"proxy.corp:8080", "http", {"http://proxy.corp:8080"}},
      {"proxy.corp", "https", {"http://proxy.corp:80"}},
      {"Proxy.Corp:80", "https", {"http://proxy.corp:80"}},
      // WinHTTP's answer to a PAC script that names several proxies.
      {"a.corp:80;b.corp:8080", "https", {"http://a.corp:80", "http://b.corp:8080"}},
      {" a.corp:80  b.corp:8080 ", "https", {"http://a.corp:80", "http://b.corp:8080"}},
      {"http=web.corp:80;https=tls.corp:443", "https", {"http://tls.corp:443"}},
      {"http=web.corp:80;https=tls.corp:443", "http", {"http://web.corp:80"}},
      {"HTTPS=tls.corp:3128", "https", {"http://tls.corp:3128"}},
      {"http=web.corp:80", "https", {}},
      {"ftp=files.corp:21", "https", {}},
      {"http=web.corp:80;socks=socks.corp", "https", {"socks4://socks.corp:1080"}},
      {"socks=socks.corp:9050", "http", {"socks4://socks.corp:9050"}},
      {"socks=socks.corp:80", "https", {"socks4://socks.corp:80"}},
      {"https=socks5://s.corp:1081", "https", {"socks5://s.corp:1081"}},
      {"https://tls-proxy.corp", "https", {"https://tls-proxy.corp:443"}},
      {"http://proxy.corp:3128/", "https", {"http://proxy.corp:3128"}},
      {"[::1]:3128", "https", {"http://[::1]:3128"}},
      {"127.0.0.1:3128", "https", {"http://127.0.0.1:3128"}},
      // What cannot be a host and port is left out; the rest stays.
      {"bad host:1;good.corp:2", "https", {"http://bad:80", "http://host:1", "http://good.corp:2"}},
      {"a.corp:99999;b.corp:2", "https", {"http://b.corp:2"}},
      {"ftp://files.corp:21;b.corp:2", "https", {"http://b.corp:2"}},
      {"user@proxy.corp:1", "https", {}},
      {"", "https", {}},
      {";;", "https", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows_proxies_for(c.list, c.scheme), c.expected) << c.list << " for " << c.scheme;
  }
}

TEST(WindowsProxyText, BypassListsSendMatchingAddressesDirect) {
  struct Case {
    const char* list;
    const char* address;
    bool bypassed;
  } cases[] = {
      {"<local>", "https://intranet/", true},
      {"<local>", "https://INTRANET:8443/x", true},
      {"<local>", "https://updates.zolvi.al/", false},
      {"<local>", "https://127.0.0.1/", false},
      {"<local>", "https://[::1]/", false},
      {"*.corp.example", "https://updates.corp.example/", true},
      {"*.corp.example", "https://a.b.CORP.example/", true},
      {"*.corp.example", "https://corp.example/", false},
      {"*.corp.example", "https://evilcorp.example/", false},
      {".corp.example", "https://updates.corp.example/", true},
      {"10.*", "https://10.1.2.3/", true},
      {"10.*", "https://110.1.2.3/", false},
      {"127.0.0.1", "https://127.0.0.1:8443/", true},
      {"updates.zolvi.al", "https://updates.zolvi.al/", true},
      {"updates.zolvi.al", "https://updates.zolvi.al.evil.example/", false},
      {"updates.zolvi.al:443", "https://updates.zolvi.al/", true},
      {"updates.zolvi.al:8443", "https://updates.zolvi.al/", false},
      {"updates.zolvi.al:*", "https://updates.zolvi.al:8443/", true},
      {"http://updates.zolvi.al", "https://updates.zolvi.al/", false},
      {"https://updates.zolvi.al", "https://updates.zolvi.al/", true},
      {"[::1]", "https://[::1]:8443/", true},
      {"a.example; <local>, *.corp.example", "https://x.corp.example/", true},
      {"a.example;<local>", "https://other.example/", false},
      {"", "https://intranet/", false},
      {"*", "https://anything.example/", true},
  };
  for (const Case& c : cases) {
    auto address = Url::parse(c.address);
    // Fatal, unlike the check below: dereferencing a failed parse would be invalid, so the test
    // ends here and later rows do not run.
    ASSERT_TRUE(address.ok()) << c.address;
    EXPECT_EQ(windows_proxy_bypassed(c.list, *address), c.bypassed) << c.list << " for " << c.address;
  }
}

}  // namespace
}  // namespace zolvi
