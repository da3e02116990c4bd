#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "platform/web_view_host.h"

namespace zolvi::platform {
namespace {

TEST(WebViewHostOnWindows, RunsTasksPostedFromOtherThreadsOnTheLoopInOrder) {
  WebViewHost host;
  const DWORD loop_thread = GetCurrentThreadId();
  std::vector<int> seen;
  bool all_on_loop = true;
  std::thread poster;
  auto status = host.run([&]() -> Status {
    poster = std::thread([&] {
      for (int i = 0; i < 100; ++i) {
        host.post([&, i] {
          seen.push_back(i);
          all_on_loop = all_on_loop && GetCurrentThreadId() == loop_thread;
          if (i == 99) PostQuitMessage(0);
        });
      }
    });
    return {};
  });
  poster.join();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(*status, 0);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(all_on_loop);
}

TEST(WebViewHostOnWindows, EndsWithTheFailureOfTheReadyStep) {
  WebViewHost host;
  auto status = host.run([]() -> Status { return make_error("Could not find the webview runtime"); });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Could not find the webview runtime");
}

// No WebView2Loader.dll sits beside the test: the window cannot be opened,
// and the failure names the file.
TEST(WebViewHostOnWindows, CannotOpenAWindowWithoutTheLoader) {
  WebViewHost host;
  std::string failure;
  auto status = host.run([&]() -> Status {
    WebViewOptions options;
    options.window.title = "Zolvi";
    options.window.width = 1400;
    options.window.height = 900;
    Status opened = host.open_window(std::move(options));
    if (!opened) failure = opened.error();
    return opened;
  });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(failure, status.error());
  EXPECT_EQ(failure.rfind("cannot load the WebView2 loader ", 0), 0u) << failure;
  EXPECT_NE(failure.find("\\WebView2Loader.dll: "), std::string::npos) << failure;
}

}  // namespace
}  // namespace zolvi::platform
