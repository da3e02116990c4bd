#include <gtest/gtest.h>
#include <windows.h>

#include "platform/system_error.h"
#include "platform/web_view_runtime.h"
#include "platform/windows/webview2_loader.h"

namespace zolvi::platform {
namespace {

// No WebView2Loader.dll sits beside the test, as on a machine where the
// client's own copy went missing.
TEST(FindWebViewRuntime, FindsNoneWhenTheLoaderCannotBeLoadedAndNamesTheFile) {
  auto path = webview2_loader_path();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path->substr(path->size() - 19), "\\WebView2Loader.dll") << *path;

  ::testing::internal::CaptureStderr();
  std::optional<WebViewRuntime> runtime = find_webview_runtime();
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(runtime.has_value());
  EXPECT_EQ(said, "cannot load the WebView2 loader " + *path + ": " + system_error_text(ERROR_MOD_NOT_FOUND) +
                      "\n");
}

}  // namespace
}  // namespace zolvi::platform
