// Shell side of a page channel: a sequence of messages from one operation to
// a page-side Channel object (bridge/js/bridge.js).
//
// The page passes a channel in a call's arguments as the reference text
// "__CHANNEL__:<id>". Each message goes out with a running index, 0, 1, 2 ...;
// the end marker carries the number of messages sent. The page delivers in
// index order and forgets the channel after the end marker. On the wire (the
// JSON payload of a callback message, see responder.h):
//   {"index": n, "message": value}   a message
//   {"index": n, "fetch": true}      a large message, fetched by the page with
//                                    the bridge's internal fetch operation
//   {"end": count}                   the end marker
// Messages keep the member order of an ordered_json. Copyable handle, usable
// from any thread. The end marker is sent by close() or, at the latest, when
// the last copy goes away.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>

#include "bridge/page_link.h"

namespace zolvi::bridge {

using ChannelId = std::uint64_t;

// Messages whose JSON text is longer than this are left for the page to fetch.
inline constexpr std::size_t kInlineChannelMessageLimit = 64 * 1024;

// The channel id in a "__CHANNEL__:<id>" argument, or nothing.
std::optional<ChannelId> parse_channel_reference(const nlohmann::json& value);

// Large channel messages waiting to be fetched, each tied to the execution
// context it was sent to: only that context can fetch it, once. Holds at most
// kCapacity messages; beyond that the oldest is dropped (the page then skips
// it). Thread-safe.
class ChannelPayloadStore {
 public:
  static constexpr std::size_t kCapacity = 64;

  // Messages are kept as JSON text.
  void put(std::uint64_t context, ChannelId channel, std::uint64_t index, std::string message_json);
  std::optional<std::string> take(std::uint64_t context, ChannelId channel, std::uint64_t index);
  std::size_t size() const;

 private:
  using Key = std::tuple<std::uint64_t, ChannelId, std::uint64_t>;
  mutable std::mutex mutex_;
  std::map<Key, std::string> messages_;
  std::deque<Key> order_;
};

class Channel {
 public:
  Channel(ChannelId id, std::shared_ptr<const PageLink> link, std::shared_ptr<ChannelPayloadStore> store);

  ChannelId id() const;

  // Sends one message. Messages sent after close() are dropped.
  void send(const nlohmann::json& message) const;
  void send_ordered(const nlohmann::ordered_json& message) const;

  // Sends the end marker; later calls do nothing.
  void close() const;

 private:
  class State;
  std::shared_ptr<State> state_;
};

}  // namespace zolvi::bridge
