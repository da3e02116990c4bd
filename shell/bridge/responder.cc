#include "shell/bridge/responder.h"

#include <atomic>

namespace zolvi::shell {

nlohmann::json callback_message(std::uint64_t callback, nlohmann::json payload) {
  nlohmann::json message = nlohmann::json::object();
  message["id"] = callback;
  message["payload"] = std::move(payload);
  return message;
}

class Responder::State {
 public:
  State(std::shared_ptr<const PageLink> link, CallbackIds ids, std::string operation)
      : link_(std::move(link)), ids_(ids), operation_(std::move(operation)) {}

  ~State() {
    if (!done_.load()) send(false, "the shell dropped " + operation_ + " without an answer");
  }

  void answer(bool ok, nlohmann::json payload) {
    if (done_.exchange(true)) return;
    send(ok, std::move(payload));
  }

  bool answered() const { return done_.load(); }

 private:
  void send(bool ok, nlohmann::json payload) {
    link_->send(callback_message(ok ? ids_.resolve : ids_.reject, std::move(payload)));
  }

  std::shared_ptr<const PageLink> link_;
  CallbackIds ids_;
  std::string operation_;
  std::atomic<bool> done_{false};
};

Responder::Responder(std::shared_ptr<const PageLink> link, CallbackIds ids, std::string operation)
    : state_(std::make_shared<State>(std::move(link), ids, std::move(operation))) {}

void Responder::resolve(nlohmann::json value) const { state_->answer(true, std::move(value)); }

void Responder::reject(std::string message) const { state_->answer(false, std::move(message)); }

void Responder::respond(Result<nlohmann::json> result) const {
  if (result.ok()) {
    resolve(std::move(result).value());
  } else {
    reject(result.error());
  }
}

bool Responder::answered() const { return state_->answered(); }

}  // namespace zolvi::shell
