// The runtime's browser process, started with the DevTools pipe: the child
// reads commands from its descriptor 3 and writes replies to its descriptor 4.
// It inherits standard input and output, writes its standard error where it
// is told, and inherits nothing else. It is asked to end with SIGTERM if the
// client dies first.
//
// Owned by the web view host on the main thread. The destructor kills a child
// that is still running and reaps it, so no browser outlives its owner.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace zolvi::platform {

class BrowserProcess {
 public:
  // Starts `program` with `arguments` (without the program name), its
  // standard error going to `error_output` (-1: the client's own). Fails with
  // the system's message when the pipes or the process cannot be made; a
  // program that cannot be executed shows up as an exit with status 127.
  static Result<std::unique_ptr<BrowserProcess>> launch(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        int error_output = -1);
  ~BrowserProcess();
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;

  // The parent's ends of the pipes. Taken once; the caller owns them then.
  int take_command_fd();
  int take_reply_fd();

  pid_t pid() const { return pid_; }

  // How the process ended, once it has: reaps it without blocking.
  struct Ending {
    enum class Kind { kExited, kSignalled } kind;
    int code;  // exit status or signal number
  };
  std::optional<Ending> poll();

  void kill_now(int signal_number);

 private:
  BrowserProcess(pid_t pid, int command_fd, int reply_fd)
      : pid_(pid), command_fd_(command_fd), reply_fd_(reply_fd) {}

  pid_t pid_;
  int command_fd_;
  int reply_fd_;
  std::optional<Ending> ending_;
};

// "exit status N" or "signal N (NAME)".
std::string describe(const BrowserProcess::Ending& ending);

}  // namespace zolvi::platform
