/*
 * Sends one operation's messages to a page channel as numbered callback messages and keeps large
 * ones in a store until the page fetches them. Copies of a channel share one state, whose lock
 * covers the running index, the closed flag and the hand-over to the page link. The state calls
 * the store while holding its own lock, and the store never calls back, so the two locks are taken
 * in one order.
 */
#include "bridge/channel.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "bridge/responder.h"

namespace zolvi::bridge {

std::optional<ChannelId> parse_channel_reference(const nlohmann::json& value) {
  static constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  // The text must be longer than the prefix, so at least one digit follows.
  if (text.size() <= kPrefix.size() || text.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  std::string_view digits = std::string_view(text).substr(kPrefix.size());
  // The whole rest must be digits: "1 " and "0x1" are refused and not read as 1 and 0. Leading
  // zeros pass, so "007" gives 7.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  ChannelId id = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // Reached by numbers too large for 64 bits, such as 18446744073709551616.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

void ChannelPayloadStore::put(std::uint64_t context, ChannelId channel, std::uint64_t index,
                              std::string message_json) {
  std::lock_guard lock(mutex_);
  Key key{context, channel, index};
  // A repeated key replaces the text but keeps its old place in the order. A key is queued only
  // when the map gained an entry, so both hold the same keys.
  if (messages_.insert_or_assign(key, std::move(message_json)).second) order_.push_back(key);
  while (order_.size() > kCapacity) {
    messages_.erase(order_.front());
    order_.pop_front();
  }
}

std::optional<std::string> ChannelPayloadStore::take(std::uint64_t context, ChannelId channel,
                                                     std::uint64_t index) {
  std::lock_guard lock(mutex_);
  Key key{context, channel, index};
  auto it = messages_.find(key);
  if (it == messages_.end()) return std::nullopt;
  std::string message = std::move(it->second);
  messages_.erase(it);
  // A key left behind would count towards the capacity and could later drop a message stored anew
  // under it.
  order_.erase(std::find(order_.begin(), order_.end(), key));
  return message;
}

std::size_t ChannelPayloadStore::size() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

class Channel::State {
 public:
  State(ChannelId id, std::shared_ptr<const PageLink> link, std::shared_ptr<ChannelPayloadStore> store)
      : id_(id), link_(std::move(link)), store_(std::move(store)) {}

  ~State() { close(); }

  void send(std::string message_json) {
    // The index is taken and the message handed on under one lock, so one
    // thread's messages leave in index order.
    std::lock_guard lock(mutex_);
    if (closed_) return;
    std::uint64_t index = sent_++;
    std::string payload = "{\"index\":" + std::to_string(index);
    // The limit applies to the JSON text, quotes included: 65534 plain characters make 65536 bytes
    // and still go inline. Without a store, every size does.
    if (store_ && message_json.size() > kInlineChannelMessageLimit) {
      // Stored before the notice goes out, so the page cannot ask for a message that is not there
      // yet.
      store_->put(link_->context_id(), id_, index, std::move(message_json));
      payload += ",\"fetch\":true}";
    } else {
      payload += ",\"message\":" + message_json + "}";
    }
    link_->send_soon(callback_message(id_, std::move(payload)));
  }

  void close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    // The count tells the page how many indexes to expect, fetched messages included; it is 0 when
    // nothing was sent.
    link_->send(callback_message(id_, "{\"end\":" + std::to_string(sent_) + "}"));
  }

  ChannelId id() const { return id_; }

 private:
  ChannelId id_;
  std::shared_ptr<const PageLink> link_;
  std::shared_ptr<ChannelPayloadStore> store_;
  std::mutex mutex_;
  std::uint64_t sent_ = 0;
  bool closed_ = false;
};

Channel::Channel(ChannelId id, std::shared_ptr<const PageLink> link,
                 std::shared_ptr<ChannelPayloadStore> store)
    : state_(std::make_shared<State>(id, std::move(link), std::move(store))) {}

ChannelId Channel::id() const { return state_->id(); }

void Channel::send(const nlohmann::json& message) const { state_->send(page_json_text(message)); }

void Channel::send_ordered(const nlohmann::ordered_json& message) const {
  // Turned into text straight from the ordered form, as a plain json value would sort the members
  // by name.
  state_->send(page_json_text(message));
}

void Channel::close() const { state_->close(); }

}  // namespace zolvi::bridge
