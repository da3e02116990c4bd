#include "platform/testing/child_report.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zolvi::platform::testing {

ChildReport run_in_child(const std::function<std::string()>& body, int exit_status) {
  int report[2];
  if (pipe(report) != 0) return {"pipe failed", std::nullopt};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return {"fork failed", std::nullopt};
  }
  if (child == 0) {
    close(report[0]);
    const std::string text = body();
    (void)!write(report[1], text.data(), text.size());
    std::_Exit(exit_status);
  }
  close(report[1]);
  ChildReport outcome;
  char buffer[512];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0)
    outcome.text.append(buffer, static_cast<std::size_t>(got));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  return outcome;
}

}  // namespace zolvi::platform::testing
