// The one answer to one accepted bridge call.
//
// Copyable handle; every copy answers the same call and only the first answer
// counts. Callable from any thread: an answer given off the main thread is
// posted to the main loop. If every copy is dropped without an answer, the
// call is rejected with "the shell dropped <operation> without an answer", so
// the page's promise never stays pending by accident. An operation that ends
// the process (installing an update) simply never answers.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"
#include "shell/bridge/page_link.h"

namespace zolvi::shell {

// Page-side callback ids of a call's success and failure functions.
struct CallbackIds {
  std::uint64_t resolve = 0;
  std::uint64_t reject = 0;
};

class Responder {
 public:
  Responder(std::shared_ptr<const PageLink> link, CallbackIds ids, std::string operation);

  void resolve(nlohmann::json value) const;
  void reject(std::string message) const;
  void respond(Result<nlohmann::json> result) const;

  bool answered() const;

 private:
  class State;
  std::shared_ptr<State> state_;
};

// The message that settles a page callback: {"id": callback, "payload": value}.
nlohmann::json callback_message(std::uint64_t callback, nlohmann::json payload);

}  // namespace zolvi::shell
