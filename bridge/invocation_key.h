// The invocation key: a random text made once per process and written into
// the bridge scripts of every page; a call that does not carry it is dropped.
// Immutable after creation; safe to share between threads.
#pragma once

#include <string>
#include <string_view>

namespace zolvi::bridge {

class InvocationKey {
 public:
  // 32 bytes from the system's secure random source, as 64 hex digits.
  // Aborts the process if the random source is unusable.
  static InvocationKey generate();

  // A key with a given text (tests and benchmarks).
  explicit InvocationKey(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }

  // Compares in time independent of where the texts differ.
  bool matches(std::string_view candidate) const;

 private:
  std::string text_;
};

}  // namespace zolvi::bridge
