// Keeps what the runtime writes on its standard error in a log file of the
// profile folder instead of the user's terminal: Chromium reports dozens of
// lines per start about services the desktop lacks. The file is replaced at
// each start of the client and kept small: past the limit the rest is
// dropped. A runtime started again after the last one ended writes on in the
// same file.
//
// Lives on the main thread's Asio loop, which reads the pipe.
#pragma once

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <cstddef>
#include <memory>
#include <string>

#include "base/result.h"

namespace zolvi::platform {

class RuntimeLog {
 public:
  static constexpr std::size_t kDefaultLimit = 1 << 20;

  // Replaces the file at `path` (made private to the user) and makes the pipe
  // whose write end the runtime gets as its standard error. Fails with the
  // system's message and the path.
  static Result<std::unique_ptr<RuntimeLog>> open(asio::io_context& loop, const std::string& path,
                                                  std::size_t limit = kDefaultLimit);
  ~RuntimeLog();
  RuntimeLog(const RuntimeLog&) = delete;
  RuntimeLog& operator=(const RuntimeLog&) = delete;

  // The write end for the child; closed here by start().
  int child_end() const { return child_end_; }

  // Starts copying; call once the child has been started.
  void start();

  // For a runtime started again once the last one has ended: keeps what the
  // last one left, marks the new start in the file and makes a new write end
  // (child_end) for the new runtime; start() once it has been started. Fails
  // with the system's message when no pipe can be made.
  Status next_runtime();
  // Copies at once what the runtime has written and the loop has not read
  // yet (a runtime that failed at start says why in its last lines), and
  // stops copying. For the end, when the loop is not going to run again.
  void drain();

  // Whether the runtime has written, since the client started, Chromium's
  // word that it found no sandbox it can use ("No usable sandbox!": no
  // unprivileged user namespaces and no setuid helper). Also what it wrote
  // past the limit counts.
  bool said_no_usable_sandbox() const { return no_usable_sandbox_; }

 private:
  RuntimeLog(asio::io_context& loop, int read_end, int child_end, int file, std::size_t limit);
  void read_more();
  void keep(std::size_t size);

  asio::posix::stream_descriptor pipe_;
  int child_end_;
  int file_;
  std::size_t limit_;
  std::size_t written_ = 0;
  bool dropped_ = false;
  bool no_usable_sandbox_ = false;
  std::string tail_;  // the last bytes read, for a phrase split between reads
  char buffer_[4096];
};

}  // namespace zolvi::platform
