/*
 * Runs single grants against made-up callers to pin down when a grant applies: the origin must
 * agree, a remote address must match a pattern, and a window or web view label must match.
 */
#include "bridge/grants.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace zolvi::bridge {
namespace {

TEST(GrantApplies, MatchesContextAndLabels) {
  // A Grant stores spans that point into these arrays, not copies of them.
  static constexpr std::string_view kMain[] = {"main"};
  static constexpr std::string_view kSecondary[] = {"second*"};
  static constexpr std::string_view kPlatform[] = {"https://platform.example/*"};
  const Grant local_main{CallOrigin::kLocal, {}, kMain, {}, nullptr};
  const Grant remote_main{CallOrigin::kRemote, kPlatform, kMain, {}, nullptr};
  // No window patterns here: `second*` has to match the web view label, so `secondary` passes and
  // `main` fails.
  const Grant local_webview{CallOrigin::kLocal, {}, {}, kSecondary, nullptr};
  struct Case {
    const Grant* grant;
    GrantQuery query;
    bool applies;
  } cases[] = {
      {&local_main, {CallOrigin::kLocal, "http://zolvi.localhost/", "main", "main"}, true},
      {&local_main, {CallOrigin::kRemote, "https://platform.example/", "main", "main"}, false},
      {&local_main, {CallOrigin::kLocal, "http://zolvi.localhost/", "other", "main"}, false},
      {&remote_main, {CallOrigin::kRemote, "https://platform.example/app", "main", "main"}, true},
      {&remote_main, {CallOrigin::kRemote, "https://elsewhere.example/", "main", "main"}, false},
      {&remote_main, {CallOrigin::kLocal, "http://zolvi.localhost/", "main", "main"}, false},
      {&local_webview, {CallOrigin::kLocal, "http://zolvi.localhost/", "main", "secondary"}, true},
      {&local_webview, {CallOrigin::kLocal, "http://zolvi.localhost/", "main", "main"}, false},
  };
  // The remote grant turns down a local page even in the right window: neither context includes
  // the other.
  for (const Case& c : cases) {
    EXPECT_EQ(grant_applies(*c.grant, c.query), c.applies)
        << c.query.url << " " << c.query.window << "/" << c.query.webview;
  }
}

}  // namespace
}  // namespace zolvi::bridge
