// The one answer to one accepted bridge call.
//
// Copyable handle; every copy answers the same call and only the first answer
// counts. Callable from any thread: an answer given off the main thread is
// posted to the main loop. If every copy is dropped without an answer, the
// call is rejected with "the shell dropped <operation> without an answer", so
// the page's promise never stays pending by accident. An operation that ends
// the process (installing an update) simply never answers.
//
// Values reach the page as JSON text, so an ordered_json answer keeps its
// members in the order it was built with.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/result.h"
#include "bridge/page_link.h"

namespace zolvi::bridge {

// Page-side callback ids of a call's success and failure functions.
struct CallbackIds {
  std::uint64_t resolve = 0;
  std::uint64_t reject = 0;
};

class Responder {
 public:
  Responder(std::shared_ptr<const PageLink> link, CallbackIds ids, std::string operation);

  void resolve(const nlohmann::json& value) const;
  void resolve_ordered(const nlohmann::ordered_json& value) const;
  // An answer already written as JSON text.
  void resolve_json_text(std::string text) const;
  void reject(std::string message) const;
  void respond(Result<nlohmann::json> result) const;
  void respond(Result<nlohmann::ordered_json> result) const;

  bool answered() const;

 private:
  class State;
  std::shared_ptr<State> state_;
};

// JSON text for the page. Text that is not valid UTF-8 (an operating system's
// message, say) has its bad bytes replaced rather than failing the answer.
template <typename Json>
std::string page_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The message for a page callback: {"id": callback, "json": payload}, the
// payload as JSON text, which the page reads back with JSON.parse.
nlohmann::json callback_message(std::uint64_t callback, std::string payload_json);

}  // namespace zolvi::bridge
