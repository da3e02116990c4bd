#include "updater/updater_plugin.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/testing/eventually.h"
#include "bridge/bridge.h"
#include "bridge/testing/test_support.h"
#include "updater/testing/update_server.h"

namespace zolvi::updater {
namespace {

using namespace std::chrono_literals;
using bridge::testing::Answer;
using bridge::testing::Harness;
using bridge::testing::rejected;
using testing::UpdateServer;

constexpr std::string_view kCheck = "plugin:updater|check";

std::shared_ptr<UpdaterContext> app_for(const std::string& endpoint) {
  auto config = read_updater_config({{"endpoints", {endpoint}}, {"pubkey", "cHVibGljIGtleQ=="}});
  EXPECT_TRUE(config.ok()) << config.error();
  auto app = std::make_shared<UpdaterContext>();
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
    auto app = app_for(updates_->origin() + "/api/updates/{{target}}/{{arch}}/{{current_version}}");
    app->background = harness_.tasks.schedule();
    Status added = harness_.dispatcher->add(updater_operation_set(std::move(app)));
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
    auto handle = table->get<ReleaseResource>(answer.value["rid"].get<bridge::ResourceId>());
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

// A loopback listener that takes connections and never says a word, so a TLS
// handshake with it waits for ever. Closing it resets what it took.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { close(); }
  std::uint16_t port() const { return port_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The threads of this process, from /proc.
std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(CheckConcurrency, ChecksStalledOnASilentServerHoldOneThreadAndUpNoOtherCheck) {
  constexpr int kStalled = 100;
  SilentListener silent;
  bridge::testing::TestLoop loop;
  bridge::testing::TestTasks tasks;
  const std::size_t threads_before = thread_count();
  {
    bridge::Bridge bridge(bridge::testing::client_bridge_options(loop, tasks));
    const std::string endpoint = "https://127.0.0.1:" + std::to_string(silent.port()) + "/updates";
    auto app = app_for(endpoint);
    app->background = tasks.schedule();
    ASSERT_TRUE(bridge.add(updater_operation_set(std::move(app))).ok());
    const std::string key = bridge::testing::invocation_key_in(bridge.page_scripts()[0]);
    const bridge::Caller caller{"http://zolvi.localhost/", "main", "main", 1};

    for (int i = 0; i < kStalled; ++i) {
      bridge.handle(bridge::testing::call_text(kCheck, nlohmann::json::object(), key, 10 + 2 * i), caller,
                    loop.deliver());
    }
    bridge.handle(bridge::testing::call_text(kCheck, {{"timeout", 500}}, key, 1), caller, loop.deliver());
    ASSERT_TRUE(loop.run_until(1)) << "the check with a time limit got no answer";
    EXPECT_EQ(loop.delivered[0]["id"], 2);
    EXPECT_EQ(loop.payload(0), "error sending request for url (" + endpoint + ")");
    // Every waiting check waits on the updater's one transfer thread. Their
    // proxy lookups were tasks on the host's queue, one at a time: one
    // worker at most for all of them, and none held once they are done.
    zolvi::testing::eventually([&] { return tasks.running() == 0; }, 10s);
    EXPECT_EQ(tasks.running(), 0u) << "a check holds a task while it waits";
    EXPECT_LE(tasks.threads(), 1u) << "the checks' proxy lookups took more than one worker";
    EXPECT_LE(thread_count(), threads_before + 1 + tasks.threads())
        << "threads while " << kStalled << " checks wait";
  }
  // The bridge went with the checks still waiting: its transfer thread ended
  // with it, and nothing of the checks is left inside libcurl. The queue's
  // idle worker ends with the queue, as the host's does.
  EXPECT_EQ(tasks.end(10s), TaskQueue::Ending::kJoined);
  EXPECT_EQ(thread_count(), threads_before);
}

}  // namespace
}  // namespace zolvi::updater
