#include "app/app.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "app/plugins.h"
#include "app/start_up.h"
#include "updater/updater_plugin.h"

namespace zolvi::app {
namespace {

TEST(BuildConfigOnWorker, RunsOnAnotherThreadWithAn8MiBStack) {
  std::thread::id caller = std::this_thread::get_id();
  // Written on the worker and read here afterwards, which is sound because build_config_on_worker
  // waits for the builder to finish.
  std::thread::id builder;
  std::size_t stack = 0;
  auto config = build_config_on_worker([&] {
    builder = std::this_thread::get_id();
    pthread_attr_t attributes;
    // This GNU extension fills the attributes from the running thread, so the size read is that of
    // the actual stack and not of a default. The attributes must be destroyed after use.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return make_shell_config();
  });
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_NE(builder, caller);
  // At least, not exactly: the system may give a thread more stack than was asked for.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(config->identifier, "al.zolvi.app");
}

// The builder's message must arrive unchanged; only a failure to run the thread gets the "unable
// to create thread" prefix.
TEST(BuildConfigOnWorker, HandsTheBuildersFailureBack) {
  auto config = build_config_on_worker([] { return Result<ShellConfig>(make_error("broken table")); });
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error(), "broken table");
}

// Each set-up records its name, the last process argument and the package version, so one
// comparison covers the order and the context passed to every plug-in.
TEST(AppBuild, SetsUpPluginsInTheirOrderWithTheProcessArguments) {
  std::vector<std::string> seen;
  std::vector<bridge::Plugin> plugins;
  for (const char* name : {"opener", "updater", "third"}) {
    plugins.push_back(bridge::Plugin{.name = name,
                                     .member_script = {},
                                     .document_scripts = {},
                                     .setup = [&seen, name](const bridge::PluginContext& context) -> Status {
                                       seen.push_back(std::string(name) + " " +
                                                      context.process_arguments.back() + " " +
                                                      context.app.version.to_string());
                                       return {};
                                     }});
  }
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok());
  auto app = App::build(plugins, std::move(*config), {"/opt/zolvi/zolvi", "--flag"});
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_EQ(seen,
            (std::vector<std::string>{"opener --flag 0.2.0", "updater --flag 0.2.0", "third --flag 0.2.0"}));
  // The plug-ins saw the arguments, and the application still holds the full list.
  EXPECT_EQ((*app)->arguments(), (std::vector<std::string>{"/opt/zolvi/zolvi", "--flag"}));
}

// The first case carries an error inside the settings, and the second carries settings that the
// plug-in itself refuses. Both must surface through App::build with the same prefix and the
// entry's name.
TEST(AppBuild, ABadUpdaterEntryStopsTheStartNamingTheEntry) {
  struct Case {
    const char* name;
    Result<updater::UpdaterConfig> settings;
    std::string error;
  } cases[] = {
      {"settings that could not be built", make_error("invalid port number"),
       "failed to set up the plug-in settings entry \"updater\": invalid port number"},
      {"an endpoint that is not https",
       updater::UpdaterConfig{.endpoints = {*Url::parse("http://example.test/u")}, .pubkey = "k", .windows = {}},
       "failed to set up the plug-in settings entry \"updater\": The configured updater endpoint must use a "
       "secure protocol like `https`."},
  };
  for (const Case& c : cases) {
    // Made anew for each case, because App::build takes the configuration by move.
    auto config = make_shell_config();
    ASSERT_TRUE(config.ok());
    auto app = App::build({updater::plugin(c.settings)}, std::move(*config), {});
    ASSERT_FALSE(app.ok()) << c.name;
    EXPECT_EQ(app.error(), c.error) << c.name;
  }
}

// Runs the real set-up of client_plugins, so compiled-in settings that a plug-in refuses fail here
// and not at the client's start.
TEST(AppBuild, TheShippedSettingsSetUpEveryPlugin) {
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok());
  auto app = App::build(client_plugins(), std::move(*config), {});
  EXPECT_TRUE(app.ok()) << app.error();
}

TEST(App, StartAddressIsTheRootOfTheLocalOrigin) {
  auto config = make_shell_config();
  ASSERT_TRUE(config.ok());
  auto app = App::build({}, std::move(*config), {});
  ASSERT_TRUE(app.ok());
  // Belongs to no configuration; start_url reads only the url of the window it is given.
  WindowSpec other;
  other.url = "about.html";
  EXPECT_EQ((*app)->local_origin(), "http://zolvi.localhost");
  EXPECT_EQ((*app)->start_url((*app)->config().windows.at(0)), "http://zolvi.localhost/");
  EXPECT_EQ((*app)->start_url(other), "http://zolvi.localhost/about.html");
}

}  // namespace
}  // namespace zolvi::app
