#include "platform/linux/devtools_pipe.h"

#include <asio/write.hpp>

namespace zolvi::platform {

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::string_view kClosedText = "the web view runtime closed the connection";
}  // namespace

DevToolsPipe::DevToolsPipe(asio::io_context& loop, int command_fd, int reply_fd)
    : out_(loop, command_fd), in_(loop, reply_fd), buffer_(new char[kReadChunk]) {}

DevToolsPipe::~DevToolsPipe() { *alive_ = false; }

void DevToolsPipe::start(EventHandler on_event, std::function<void()> on_closed) {
  on_event_ = std::move(on_event);
  on_closed_ = std::move(on_closed);
  read_more();
}

void DevToolsPipe::send(std::string_view method, nlohmann::json params, const std::string& session,
                        ReplyHandler on_reply) {
  if (!open_) {
    if (on_reply) on_reply(make_error(std::string(kClosedText)));
    return;
  }
  std::uint64_t id = next_id_++;
  nlohmann::json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.push_back('\0');
  if (on_reply) waiting_.emplace(id, std::move(on_reply));
  queue_.push_back(std::move(text));
  if (!writing_) write_more();
}

void DevToolsPipe::write_more() {
  if (queue_.empty() || !open_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  asio::async_write(out_, asio::buffer(queue_.front()),
                    [this, alive = alive_](const std::error_code& error, std::size_t) {
                      if (!*alive) return;
                      if (error) {
                        fail();
                        return;
                      }
                      queue_.pop_front();
                      write_more();
                    });
}

void DevToolsPipe::read_more() {
  in_.async_read_some(asio::buffer(buffer_.get(), kReadChunk),
                      [this, alive = alive_](const std::error_code& error, std::size_t size) {
                        if (!*alive) return;
                        if (error) {
                          fail();
                          return;
                        }
                        framer_.feed(std::string_view(buffer_.get(), size),
                                     [this](std::string_view text) { handle_message(text); });
                        if (*alive && open_) read_more();
                      });
}

void DevToolsPipe::handle_message(std::string_view text) {
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return;  // not protocol traffic; nothing to answer

  auto id = message.find("id");
  if (id != message.end() && id->is_number_unsigned()) {
    auto waiting = waiting_.find(id->get<std::uint64_t>());
    if (waiting == waiting_.end()) return;
    ReplyHandler handler = std::move(waiting->second);
    waiting_.erase(waiting);
    auto error = message.find("error");
    if (error != message.end()) {
      std::string text = "DevTools error";
      if (error->is_object() && error->contains("message") && (*error)["message"].is_string())
        text = (*error)["message"].get<std::string>();
      handler(make_error(std::move(text)));
      return;
    }
    auto result = message.find("result");
    handler(result != message.end() ? std::move(*result) : nlohmann::json::object());
    return;
  }

  auto method = message.find("method");
  if (method == message.end() || !method->is_string() || !on_event_) return;
  static const nlohmann::json kNoParams = nlohmann::json::object();
  auto params = message.find("params");
  std::string session;
  auto session_id = message.find("sessionId");
  if (session_id != message.end() && session_id->is_string()) session = session_id->get<std::string>();
  on_event_(method->get_ref<const std::string&>(), params != message.end() ? *params : kNoParams, session);
}

void DevToolsPipe::fail() {
  if (!open_) return;
  open_ = false;
  std::error_code ignored;
  out_.close(ignored);
  in_.close(ignored);
  auto waiting = std::move(waiting_);
  waiting_.clear();
  std::shared_ptr<bool> alive = alive_;
  for (auto& [id, handler] : waiting) {
    handler(make_error(std::string(kClosedText)));
    if (!*alive) return;
  }
  if (on_closed_) on_closed_();
}

}  // namespace zolvi::platform
