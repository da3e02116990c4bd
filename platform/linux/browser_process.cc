#include "platform/linux/browser_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/close_descriptors.h"
#include "platform/system_error.h"

extern char** environ;

namespace zolvi::platform {

namespace {

std::string system_error(const char* what) { return std::string(what) + ": " + last_system_error_text(); }

}  // namespace

Result<std::unique_ptr<BrowserProcess>> BrowserProcess::launch(const std::string& program,
                                                               const std::vector<std::string>& arguments,
                                                               int error_output) {
  int commands[2];  // parent writes [1], child reads [0] as fd 3
  int replies[2];   // child writes [1] as fd 4, parent reads [0]
  if (pipe2(commands, O_CLOEXEC) != 0) return make_error(system_error("cannot create the command pipe"));
  if (pipe2(replies, O_CLOEXEC) != 0) {
    int saved = errno;
    close(commands[0]);
    close(commands[1]);
    errno = saved;
    return make_error(system_error("cannot create the reply pipe"));
  }

  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) {
    int saved = errno;
    for (int fd : {commands[0], commands[1], replies[0], replies[1]}) close(fd);
    errno = saved;
    return make_error(system_error("cannot start the web view runtime"));
  }
  if (pid == 0) {
    // Move the child's ends clear of 2 to 4 first, so that dup2 below never
    // overwrites one of them with another.
    int command_in = fcntl(commands[0], F_DUPFD, 10);
    int reply_out = fcntl(replies[1], F_DUPFD, 10);
    int error_out = error_output >= 0 ? fcntl(error_output, F_DUPFD, 10) : 2;
    if (command_in < 0 || reply_out < 0 || error_out < 0) _exit(127);
    if (dup2(command_in, 3) < 0 || dup2(reply_out, 4) < 0 || dup2(error_out, 2) < 0) _exit(127);
    close_descriptors_from(5);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);  // the client is already gone
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program.c_str(), argv.data(), environ);
    _exit(127);
  }
  close(commands[0]);
  close(replies[1]);
  return std::unique_ptr<BrowserProcess>(new BrowserProcess(pid, commands[1], replies[0]));
}

BrowserProcess::~BrowserProcess() {
  if (command_fd_ >= 0) close(command_fd_);
  if (reply_fd_ >= 0) close(reply_fd_);
  if (!poll()) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

int BrowserProcess::take_command_fd() {
  int fd = command_fd_;
  command_fd_ = -1;
  return fd;
}

int BrowserProcess::take_reply_fd() {
  int fd = reply_fd_;
  reply_fd_ = -1;
  return fd;
}

std::optional<BrowserProcess::Ending> BrowserProcess::poll() {
  if (ending_) return ending_;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != pid_) return std::nullopt;
  if (WIFSIGNALED(status)) {
    ending_ = Ending{Ending::Kind::kSignalled, WTERMSIG(status)};
  } else {
    ending_ = Ending{Ending::Kind::kExited, WEXITSTATUS(status)};
  }
  return ending_;
}

void BrowserProcess::kill_now(int signal_number) {
  if (!poll()) kill(pid_, signal_number);
}

std::string describe(const BrowserProcess::Ending& ending) {
  if (ending.kind == BrowserProcess::Ending::Kind::kExited)
    return "exit status " + std::to_string(ending.code);
  const char* name = sigabbrev_np(ending.code);
  return "signal " + std::to_string(ending.code) + (name ? std::string(" (SIG") + name + ")" : "");
}

}  // namespace zolvi::platform
