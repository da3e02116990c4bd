#include "bridge/responder.h"

#include <atomic>

namespace zolvi::bridge {

nlohmann::json callback_message(std::uint64_t callback, std::string payload_json) {
  nlohmann::json message = nlohmann::json::object();
  message["id"] = callback;
  message["json"] = std::move(payload_json);
  return message;
}

class Responder::State {
 public:
  State(std::shared_ptr<const PageLink> link, CallbackIds ids, std::string operation)
      : link_(std::move(link)), ids_(ids), operation_(std::move(operation)) {}

  ~State() {
    if (!done_.load())
      send(false, page_json_text(nlohmann::json("the shell dropped " + operation_ + " without an answer")));
  }

  void answer(bool ok, std::string payload_json) {
    if (done_.exchange(true)) return;
    send(ok, std::move(payload_json));
  }

  bool answered() const { return done_.load(); }

 private:
  void send(bool ok, std::string payload_json) {
    link_->send(callback_message(ok ? ids_.resolve : ids_.reject, std::move(payload_json)));
  }

  std::shared_ptr<const PageLink> link_;
  CallbackIds ids_;
  std::string operation_;
  std::atomic<bool> done_{false};
};

Responder::Responder(std::shared_ptr<const PageLink> link, CallbackIds ids, std::string operation)
    : state_(std::make_shared<State>(std::move(link), ids, std::move(operation))) {}

void Responder::resolve(const nlohmann::json& value) const { state_->answer(true, page_json_text(value)); }

void Responder::resolve_ordered(const nlohmann::ordered_json& value) const {
  state_->answer(true, page_json_text(value));
}

void Responder::resolve_json_text(std::string text) const { state_->answer(true, std::move(text)); }

void Responder::reject(std::string message) const {
  state_->answer(false, page_json_text(nlohmann::json(std::move(message))));
}

void Responder::respond(Result<nlohmann::json> result) const {
  if (result.ok()) {
    resolve(result.value());
  } else {
    reject(result.error());
  }
}

void Responder::respond(Result<nlohmann::ordered_json> result) const {
  if (result.ok()) {
    resolve_ordered(result.value());
  } else {
    reject(result.error());
  }
}

bool Responder::answered() const { return state_->answered(); }

}  // namespace zolvi::bridge
