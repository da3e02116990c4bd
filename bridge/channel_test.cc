#include "bridge/channel.h"

#include <gtest/gtest.h>

#include <thread>

#include "bridge/testing/test_support.h"

namespace zolvi::bridge {
namespace {

using nlohmann::json;
using testing::TestLoop;

TEST(ChannelReference, Cases) {
  struct Case {
    json value;
    std::optional<ChannelId> id;
  } cases[] = {
      {"__CHANNEL__:0", 0},
      {"__CHANNEL__:17", 17},
      {"__CHANNEL__:18446744073709551615", 18446744073709551615ull},
      {"__CHANNEL__:18446744073709551616", std::nullopt},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:-1", std::nullopt},
      {"__CHANNEL__:+1", std::nullopt},
      {"__CHANNEL__:1 ", std::nullopt},
      {"__CHANNEL__:0x1", std::nullopt},
      {"__channel__:1", std::nullopt},
      {"CHANNEL:1", std::nullopt},
      {17, std::nullopt},
      {json::object({{"id", 1}}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_channel_reference(c.value), c.id) << c.value.dump();
}

TEST(Channel, SendsIndexedMessagesThenTheEndMarker) {
  TestLoop loop;
  auto link = std::make_shared<const PageLink>(loop.deliver(), loop.post(), 1);
  Channel channel(9, link, nullptr);
  channel.send("a");
  channel.send(json{{"event", "Finished"}});
  channel.close();
  channel.send("after the end");
  channel.close();
  ASSERT_EQ(loop.delivered.size(), 3u);
  EXPECT_EQ(loop.delivered[0], json::parse(R"({"id": 9, "json": "{\"index\":0,\"message\":\"a\"}"})"));
  EXPECT_EQ(loop.payload(1), json::parse(R"({"index": 1, "message": {"event": "Finished"}})"));
  EXPECT_EQ(loop.delivered[2], json::parse(R"({"id": 9, "json": "{\"end\":2}"})"));
}

TEST(Channel, MessagesKeepTheMemberOrderTheyWereBuiltWith) {
  TestLoop loop;
  auto link = std::make_shared<const PageLink>(loop.deliver(), loop.post(), 1);
  Channel channel(2, link, nullptr);
  channel.send_ordered(nlohmann::ordered_json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
  EXPECT_EQ(loop.delivered[0]["json"],
            R"({"index":0,"message":{"event":"Started","data":{"contentLength":null}}})");
}

TEST(Channel, TheLastCopyGoingAwaySendsTheEndMarker) {
  TestLoop loop;
  auto link = std::make_shared<const PageLink>(loop.deliver(), loop.post(), 1);
  {
    Channel channel(3, link, nullptr);
    Channel copy = channel;
    copy.send(1);
  }
  ASSERT_EQ(loop.delivered.size(), 2u);
  EXPECT_EQ(loop.delivered[1]["id"], 3);
  EXPECT_EQ(loop.payload(1), json::parse(R"({"end": 1})"));
}

TEST(Channel, MessagesFromAWorkerArriveThroughTheMainLoopInOrder) {
  TestLoop loop;
  auto link = std::make_shared<const PageLink>(loop.deliver(), loop.post(), 1);
  std::thread worker([channel = Channel(4, link, nullptr)] {
    for (int i = 0; i < 100; ++i) channel.send(i);
  });
  worker.join();
  // Nothing is delivered off the main thread.
  EXPECT_TRUE(loop.delivered.empty());
  ASSERT_TRUE(loop.run_until(101));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(loop.payload(i), json({{"index", i}, {"message", i}}));
  EXPECT_EQ(loop.payload(100), json({{"end", 100}}));
}

// A stream of messages from a worker, as a download's progress comes, while
// the main loop keeps up: it shares the loop's wake-ups, and each message
// still arrives, in order.
TEST(Channel, AStreamFromAWorkerWakesTheLoopByTimeNotByMessage) {
  TestLoop loop;
  auto link = std::make_shared<const PageLink>(loop.deliver(), loop.post(), loop.post_after(), 1);
  constexpr int kMessages = 2000;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration sending{};
  std::thread worker([&sending, start, channel = Channel(4, link, nullptr)] {
    for (int i = 0; i < kMessages; ++i) {
      channel.send(i);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    sending = std::chrono::steady_clock::now() - start;
  });
  const bool all = loop.run_until(kMessages + 1);
  worker.join();
  ASSERT_TRUE(all);
  for (int i = 0; i < kMessages; ++i) ASSERT_EQ(loop.payload(i), json({{"index", i}, {"message", i}}));
  EXPECT_EQ(loop.payload(kMessages), json({{"end", kMessages}}));
  // At most one wake-up per wait while the worker sent, and one for the end.
  EXPECT_LE(loop.posted, static_cast<std::size_t>(sending / kSoonMessageWait) + 3)
      << kMessages << " messages in " << std::chrono::duration<double>(sending).count() << " s";
}

// Between the two sends of each case the main loop has just delivered, so
// the second message waits (unless the machine took longer than the wait).
TEST(Channel, AMessageThatWaitsArrivesOnItsOwnOrWithWhatFollowsIt) {
  struct Fixture {
    TestLoop loop;
    std::shared_ptr<const PageLink> link =
        std::make_shared<const PageLink>(loop.deliver(), loop.post(), loop.post_after(), 1);
    Channel channel{6, link, nullptr};
    Fixture() {
      std::thread([this] { channel.send("first"); }).join();
      loop.run_pending();
    }
  };
  const json second = {{"index", 1}, {"message", "second"}};
  {
    // Alone: a later wake-up comes for it without anything else being sent.
    Fixture f;
    std::thread([&] { f.channel.send("second"); }).join();
    ASSERT_TRUE(f.loop.run_until(2));
    EXPECT_EQ(f.loop.payload(1), second);
  }
  {
    // Followed by an answer from the worker: both go at once, in order.
    Fixture f;
    std::thread([&] {
      f.channel.send("second");
      f.link->send(callback_message(1, "\"answer\""));
    }).join();
    f.loop.run_pending();
    ASSERT_EQ(f.loop.delivered.size(), 3u);
    EXPECT_EQ(f.loop.payload(1), second);
    EXPECT_EQ(f.loop.delivered[2], json({{"id", 1}, {"json", "\"answer\""}}));
  }
  {
    // Followed by a message sent on the main thread: the waiting one first.
    Fixture f;
    std::thread([&] { f.channel.send("second"); }).join();
    f.channel.send("third");
    ASSERT_EQ(f.loop.delivered.size(), 3u);
    EXPECT_EQ(f.loop.payload(1), second);
    EXPECT_EQ(f.loop.payload(2), json({{"index", 2}, {"message", "third"}}));
  }
}

TEST(Channel, LargeMessagesWaitInTheStoreForTheirContext) {
  TestLoop loop;
  auto store = std::make_shared<ChannelPayloadStore>();
  auto link = std::make_shared<const PageLink>(loop.deliver(), loop.post(), 77);
  Channel channel(5, link, store);
  std::string big(kInlineChannelMessageLimit + 1, 'x');
  channel.send("small");
  channel.send(big);
  ASSERT_EQ(loop.delivered.size(), 2u);
  EXPECT_EQ(loop.payload(1), json::parse(R"({"index": 1, "fetch": true})"));
  EXPECT_EQ(store->take(78, 5, 1), std::nullopt);  // another context
  EXPECT_EQ(store->take(77, 5, 0), std::nullopt);  // the small one was sent inline
  EXPECT_EQ(store->take(77, 5, 1), json(big).dump());
  EXPECT_EQ(store->take(77, 5, 1), std::nullopt);  // only once
}

TEST(ChannelPayloadStore, DropsTheOldestBeyondItsCapacity) {
  ChannelPayloadStore store;
  for (std::uint64_t i = 0; i < ChannelPayloadStore::kCapacity + 2; ++i)
    store.put(1, 1, i, std::to_string(i));
  EXPECT_EQ(store.size(), ChannelPayloadStore::kCapacity);
  EXPECT_EQ(store.take(1, 1, 0), std::nullopt);
  EXPECT_EQ(store.take(1, 1, 1), std::nullopt);
  EXPECT_EQ(store.take(1, 1, 2), "2");
}

}  // namespace
}  // namespace zolvi::bridge
