#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shell_execute.h"

namespace zolvi::platform {

namespace {

// Starts `argv` detached from the client (a grandchild that init reaps) and
// waits only until it has been executed. Returns 0 or the exec's errno.
int spawn_detached(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int report[2];  // the grandchild writes its exec errno here; closes on exec
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  pid_t child = fork();
  if (child < 0) {
    int saved = errno;
    close(report[0]);
    close(report[1]);
    return saved;
  }
  if (child == 0) {
    close(report[0]);
    if (setsid() < 0) {
      // Already a group leader; keep going in this session.
    }
    pid_t grandchild = fork();
    if (grandchild < 0) {
      int error = errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(1);
    }
    if (grandchild > 0) _exit(0);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
    }
    execvp(argv[0], argv.data());
    int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

Status open_with_default_handler(std::string_view address) {
  int error = spawn_detached({"xdg-open", std::string(address)});
  if (error == ENOENT) error = spawn_detached({"gio", "open", std::string(address)});
  if (error != 0) return make_error(std::string("cannot start the default handler: ") + std::strerror(error));
  return {};
}

}  // namespace zolvi::platform
