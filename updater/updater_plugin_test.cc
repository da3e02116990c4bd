#include "updater/update_plugin.h"

#include <gtest/gtest.h>

#include "shell/bridge/test_support.h"
#include "updater/test_update_server.h"

namespace zolvi::updater {
namespace {

using shell::testing::Answer;
using shell::testing::Harness;
using shell::testing::rejected;
using testing::UpdateServer;

constexpr std::string_view kCheck = "plugin:updater|check";

std::shared_ptr<AppContext> app_for(const std::string& endpoint) {
  auto config = read_updater_config({{"endpoints", {endpoint}}, {"pubkey", "cHVibGljIGtleQ=="}});
  EXPECT_TRUE(config.ok()) << config.error();
  auto app = std::make_shared<AppContext>();
  if (config) app->config = std::move(*config);
  app->version = *Version::parse("0.2.0");
  app->name = "Zolvi";
  app->executable_path = [] { return Result<std::string>(std::string("/opt/zolvi/zolvi")); };
  app->bundle = BundleType::kNsis;
  return app;
}

class CheckOperation : public ::testing::Test {
 protected:
  void start(const nlohmann::json& rules) {
    auto started = UpdateServer::start(rules);
    ASSERT_TRUE(started.ok()) << started.error();
    updates_ = std::move(started).value();
    Status added = harness_.dispatcher->add(updater_command_set(
        app_for(updates_->origin() + "/api/updates/{{target}}/{{arch}}/{{current_version}}")));
    ASSERT_TRUE(added.ok()) << added.error();
  }

  std::unique_ptr<UpdateServer> updates_;
  Harness harness_;
};

TEST_F(CheckOperation, AnswersTheReleaseAndKeepsItInTheCallersTable) {
  start({{{"path", "*"},
          {"json",
           {{"version", "0.3.0"},
            {"notes", "Fixes"},
            {"platforms",
             {{"windows-x86_64", {{"url", "https://downloads.example/z.exe"}, {"signature", "s"}}}}}}}}});
  Answer first = harness_.call(kCheck);
  Answer second = harness_.call(kCheck, {{"timeout", 60000}});
  ASSERT_TRUE(first.resolved) << first;
  ASSERT_TRUE(second.resolved) << second;
  EXPECT_EQ(first.value["currentVersion"], "0.2.0");
  EXPECT_EQ(first.value["version"], "0.3.0");
  EXPECT_EQ(first.value["date"], nullptr);
  EXPECT_EQ(first.value["body"], "Fixes");
  EXPECT_EQ(first.value["rawJson"]["notes"], "Fixes");
  ASSERT_NE(first.value["rid"], second.value["rid"]);

  auto table = harness_.resources->for_webview("main");
  for (const Answer& answer : {first, second}) {
    auto handle = table->get<ReleaseResource>(answer.value["rid"].get<shell::ResourceId>());
    ASSERT_TRUE(handle.ok()) << handle.error();
    EXPECT_EQ((*handle)->release().download_url.href(), "https://downloads.example/z.exe");
  }
}

TEST_F(CheckOperation, AnswersNullWithoutAnUpdate) {
  start({{{"path", "*"}, {"status", 204}}});
  Answer answer = harness_.call(kCheck);
  ASSERT_TRUE(answer.resolved) << answer;
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(harness_.resources->for_webview("main")->size(), 0u);
}

TEST_F(CheckOperation, RejectsWithTheChecksText) {
  start({{{"path", "*"}, {"status", 404}}});
  EXPECT_EQ(harness_.call(kCheck), rejected("Could not fetch a valid release JSON from the remote"));
  EXPECT_EQ(
      harness_.call(kCheck, {{"headers", nlohmann::json::array({nlohmann::json::array({"bad name", "x"})})}}),
      rejected("invalid HTTP header name"));
}

TEST_F(CheckOperation, OptionsOfTheWrongTypeAreRefusedBeforeTheCheck) {
  start(nlohmann::json::array());
  struct Case {
    nlohmann::json args;
  } cases[] = {
      {{{"timeout", "soon"}}},        {{{"timeout", -1}}},   {{{"headers", {{"a"}}}}}, {{{"proxy", 5}}},
      {{{"allowDowngrades", "yes"}}}, {{{"target", false}}},
  };
  for (const Case& c : cases) {
    Answer answer = harness_.call(kCheck, c.args);
    EXPECT_FALSE(answer.resolved) << c.args.dump();
    EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid argument `")) << answer;
  }
}

TEST_F(CheckOperation, IsRefusedToRemotePages) {
  start(nlohmann::json::array());
  EXPECT_EQ(harness_.call(kCheck, nlohmann::json::object(), "https://platform.example/"),
            rejected("Command plugin:updater|check not allowed by ACL"));
}

}  // namespace
}  // namespace zolvi::updater
