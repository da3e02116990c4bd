#include "shell/app.h"

#include <pthread.h>

#include <thread>

#include <gtest/gtest.h>

namespace zolvi::shell {
namespace {

TEST(BuildConfigOnWorker, RunsOnAnotherThreadWithAn8MiBStack) {
  std::thread::id caller = std::this_thread::get_id();
  std::thread::id builder;
  std::size_t stack = 0;
  auto config = build_config_on_worker([&] {
    builder = std::this_thread::get_id();
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return make_shell_config();
  });
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_NE(builder, caller);
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(config->identifier, "al.zolvi.app");
}

TEST(BuildConfigOnWorker, HandsTheBuildersFailureBack) {
  auto config = build_config_on_worker([] { return Result<ShellConfig>(make_error("broken table")); });
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error(), "broken table");
}

TEST(AppBuild, SetsUpPluginsInRegistrationOrderWithTheirOwnSettings) {
  std::vector<std::string> seen;
  AppBuilder builder;
  for (const char* name : {"opener", "updater", "nosettings"}) {
    builder.plugin(Plugin{name, [&seen, name](PluginContext& context) -> Status {
                            seen.push_back(std::string(name) + " " + context.settings.dump());
                            return {};
                          }});
  }
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok());
  config->plugins["updater"] = {{"pubkey", "k"}};
  auto app = App::build(builder, std::move(*config), {"/opt/zolvi/zolvi", "--flag"});
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_EQ(seen, (std::vector<std::string>{"opener null", "updater {\"pubkey\":\"k\"}", "nosettings null"}));
  EXPECT_EQ((*app)->arguments(), (std::vector<std::string>{"/opt/zolvi/zolvi", "--flag"}));
}

TEST(AppBuild, ABadUpdaterEntryStopsTheStartNamingTheEntry) {
  struct Case {
    nlohmann::json settings;
    std::string error;
  } cases[] = {
      {{{"endpoints", {"https://example.test/u"}}},
       "failed to set up the plug-in settings entry \"updater\": missing field `pubkey`"},
      {{{"endpoints", {"http://example.test/u"}}, {"pubkey", "k"}},
       "failed to set up the plug-in settings entry \"updater\": The configured updater endpoint must use a secure "
       "protocol like `https`."},
  };
  for (const Case& c : cases) {
    auto config = make_shell_config();
    ASSERT_TRUE(config.ok());
    config->plugins["updater"] = c.settings;
    auto app = App::build(client_builder(), std::move(*config), {});
    ASSERT_FALSE(app.ok()) << c.settings.dump();
    EXPECT_EQ(app.error(), c.error);
  }
}

TEST(AppBuild, TheShippedSettingsSetUpEveryPlugin) {
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok());
  auto app = App::build(client_builder(), std::move(*config), {});
  EXPECT_TRUE(app.ok()) << app.error();
}

TEST(App, PreExitCleanUpRunsEveryStepOnce) {
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok());
  auto app = App::build(AppBuilder(), std::move(*config), {});
  ASSERT_TRUE(app.ok());
  std::vector<int> ran;
  (*app)->add_pre_exit_cleanup([&] { ran.push_back(1); });
  (*app)->add_pre_exit_cleanup([&] { ran.push_back(2); });
  (*app)->run_pre_exit_cleanup();
  (*app)->run_pre_exit_cleanup();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(App, StartAddressIsTheRootOfTheLocalOrigin) {
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok());
  auto app = App::build(AppBuilder(), std::move(*config), {});
  ASSERT_TRUE(app.ok());
  WindowSpec other;
  other.url = "about.html";
  EXPECT_EQ((*app)->local_origin(), "http://zolvi.localhost");
  EXPECT_EQ((*app)->start_url((*app)->config().windows.at(0)), "http://zolvi.localhost/");
  EXPECT_EQ((*app)->start_url(other), "http://zolvi.localhost/about.html");
}

}  // namespace
}  // namespace zolvi::shell
