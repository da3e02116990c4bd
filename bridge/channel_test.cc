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
