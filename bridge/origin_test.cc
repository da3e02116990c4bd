#include "bridge/origin.h"

#include <gtest/gtest.h>

namespace zolvi::bridge {
namespace {

TEST(ClassifyOrigin, Cases) {
  constexpr std::string_view kHost = "zolvi.localhost";
  constexpr std::string_view kStart = "http://zolvi.localhost/";
  struct Case {
    const char* url;
    CallOrigin origin;
  } cases[] = {
      {"http://zolvi.localhost/", CallOrigin::kLocal},
      {"http://zolvi.localhost", CallOrigin::kLocal},
      {"http://zolvi.localhost/index.html?x=1#top", CallOrigin::kLocal},
      {"http://zolvi.localhost/deep/page", CallOrigin::kLocal},
      {"HTTP://ZOLVI.LOCALHOST/", CallOrigin::kLocal},
      {"http://zolvi.localhost:80/", CallOrigin::kLocal},
      {"http://zolvi.localhost?q", CallOrigin::kLocal},
      {"http://zolvi.localhost#f", CallOrigin::kLocal},
      {"http://zolvi.localhost\\index.html", CallOrigin::kLocal},
      // Another port, scheme or host is another origin.
      {"http://zolvi.localhost:8080/", CallOrigin::kRemote},
      {"http://zolvi.localhost:0/", CallOrigin::kRemote},
      {"https://zolvi.localhost/", CallOrigin::kRemote},
      {"ws://zolvi.localhost/", CallOrigin::kRemote},
      {"http://zolvi.localhost.evil.example/", CallOrigin::kRemote},
      {"http://zolvi.localhost./", CallOrigin::kRemote},
      {"http://evil.zolvi.localhost/", CallOrigin::kRemote},
      {"http://evilzolvi.localhost/", CallOrigin::kRemote},
      {"http://127.0.0.1:47443/", CallOrigin::kRemote},
      {"https://platform.zolvi.al/#token=x", CallOrigin::kRemote},
      // Read as the browser reads addresses.
      {"http://zolvi%2Elocalhost/", CallOrigin::kLocal},
      {"http:zolvi.localhost/", CallOrigin::kLocal},
      {"http://zolvi.localhost%2Eevil.example/", CallOrigin::kRemote},
      {"http://[::1]/", CallOrigin::kRemote},
      {"http://zolvi.local host/", CallOrigin::kRemote},
      // Credentials are never local.
      {"http://zolvi.localhost@evil.example/", CallOrigin::kRemote},
      {"http://evil.example@zolvi.localhost/", CallOrigin::kRemote},
      {"http://:secret@zolvi.localhost/", CallOrigin::kRemote},
      // Frames without an address of their own.
      {"about:blank", CallOrigin::kRemote},
      {"about:srcdoc", CallOrigin::kRemote},
      {"data:text/html,<script>1</script>", CallOrigin::kRemote},
      {"blob:http://zolvi.localhost/0b7e-4a0c", CallOrigin::kRemote},
      {"javascript:alert(1)", CallOrigin::kRemote},
      {"file:///etc/passwd", CallOrigin::kRemote},
      {"", CallOrigin::kRemote},
      {"zolvi.localhost", CallOrigin::kRemote},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_origin(c.url, kHost, kStart), c.origin) << c.url;
  }
}

TEST(ClassifyOrigin, AddressesUnderTheStartAddressAreLocal) {
  constexpr std::string_view kStart = "https://app.example/client/";
  struct Case {
    const char* url;
    CallOrigin origin;
  } cases[] = {
      {"https://app.example/client/", CallOrigin::kLocal},
      {"https://app.example/client/page?x", CallOrigin::kLocal},
      {"https://app.example/client", CallOrigin::kRemote},
      {"https://app.example/client/../secret", CallOrigin::kRemote},
      {"https://app.example:443/client/a", CallOrigin::kLocal},
      {"https://app.example/", CallOrigin::kRemote},
      {"https://app.example/clientele/", CallOrigin::kRemote},
      {"http://app.example/client/", CallOrigin::kRemote},
      {"https://app.example:8443/client/", CallOrigin::kRemote},
      {"http://zolvi.localhost/", CallOrigin::kLocal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_origin(c.url, "zolvi.localhost", kStart), c.origin) << c.url;
  }
}

}  // namespace
}  // namespace zolvi::bridge
