#include "platform/linux/devtools_pipe.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace zolvi::platform {
namespace {

TEST(MessageFramer, ReassemblesMessagesSplitAnywhere) {
  const std::string stream = std::string("{\"a\":1}\0{\"b\":2}\0\0{\"c\":3}\0", 25);
  const std::vector<std::string> expected = {"{\"a\":1}", "{\"b\":2}", "", "{\"c\":3}"};
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    MessageFramer framer;
    std::vector<std::string> seen;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      framer.feed(std::string_view(stream).substr(at, piece), [&](std::string_view m) { seen.emplace_back(m); });
    }
    EXPECT_EQ(seen, expected) << "piece size " << piece;
    EXPECT_EQ(framer.pending_size(), 0u);
  }
}

// A real pair of pipes with this test playing the runtime's part.
class DevToolsPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int commands[2], replies[2];
    ASSERT_EQ(pipe(commands), 0);
    ASSERT_EQ(pipe(replies), 0);
    runtime_in_ = commands[0];
    runtime_out_ = replies[1];
    pipe_ = std::make_unique<DevToolsPipe>(loop_, commands[1], replies[0]);
  }
  void TearDown() override {
    pipe_.reset();
    if (runtime_in_ >= 0) close(runtime_in_);
    if (runtime_out_ >= 0) close(runtime_out_);
  }
  void runtime_says(std::string_view text) {
    std::string framed(text);
    framed.push_back('\0');
    ASSERT_EQ(write(runtime_out_, framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }
  // Reads one NUL-terminated command the client wrote.
  nlohmann::json runtime_reads() {
    std::string text;
    char c;
    while (read(runtime_in_, &c, 1) == 1 && c != '\0') text.push_back(c);
    return nlohmann::json::parse(text);
  }

  asio::io_context loop_;
  std::unique_ptr<DevToolsPipe> pipe_;
  int runtime_in_ = -1;
  int runtime_out_ = -1;
};

TEST_F(DevToolsPipeTest, RepliesAreMatchedByIdAndEventsCarryTheirSession) {
  std::vector<std::string> log;
  bool closed = false;
  pipe_->start(
      [&](std::string_view method, const nlohmann::json& params, const std::string& session) {
        log.push_back("event " + std::string(method) + " " + params.dump() + " [" + session + "]");
      },
      [&] { closed = true; });
  pipe_->send("Browser.getVersion", nlohmann::json::object(), {}, [&](Result<nlohmann::json> reply) {
    log.push_back(reply.ok() ? "version " + reply->dump() : "version failed: " + reply.error());
  });
  pipe_->send("Page.enable", nlohmann::json::object(), "S1", [&](Result<nlohmann::json> reply) {
    log.push_back(reply.ok() ? "enable " + reply->dump() : "enable failed: " + reply.error());
  });
  loop_.poll();

  nlohmann::json first = runtime_reads();
  nlohmann::json second = runtime_reads();
  EXPECT_EQ(first["method"], "Browser.getVersion");
  EXPECT_FALSE(first.contains("sessionId"));
  EXPECT_EQ(second["method"], "Page.enable");
  EXPECT_EQ(second["sessionId"], "S1");

  // Answers out of order, an event between them, and some noise.
  runtime_says("{\"id\":" + second["id"].dump() + ",\"error\":{\"code\":-32000,\"message\":\"Not allowed\"},\"sessionId\":\"S1\"}");
  runtime_says("{\"method\":\"Target.targetCreated\",\"params\":{\"x\":1},\"sessionId\":\"S2\"}");
  runtime_says("not json");
  runtime_says("{\"id\":" + first["id"].dump() + ",\"result\":{\"product\":\"Chrome/1\"}}");
  close(runtime_out_);
  runtime_out_ = -1;
  loop_.run();

  EXPECT_EQ(log, (std::vector<std::string>{
                     "enable failed: Not allowed",
                     "event Target.targetCreated {\"x\":1} [S2]",
                     "version {\"product\":\"Chrome/1\"}",
                 }));
  EXPECT_TRUE(closed);
}

TEST_F(DevToolsPipeTest, WaitingCommandsFailWhenTheRuntimeGoesAway) {
  std::vector<std::string> log;
  pipe_->start([](std::string_view, const nlohmann::json&, const std::string&) {}, [&] { log.push_back("closed"); });
  pipe_->send("Browser.close", nlohmann::json::object(), {}, [&](Result<nlohmann::json> reply) {
    log.push_back(reply.ok() ? "ok" : reply.error());
  });
  loop_.poll();
  close(runtime_out_);
  runtime_out_ = -1;
  loop_.run();
  pipe_->send("Browser.getVersion", nlohmann::json::object(), {}, [&](Result<nlohmann::json> reply) {
    log.push_back(reply.ok() ? "ok" : "after: " + reply.error());
  });
  EXPECT_EQ(log, (std::vector<std::string>{"the web view runtime closed the connection", "closed",
                                           "after: the web view runtime closed the connection"}));
}

}  // namespace
}  // namespace zolvi::platform
