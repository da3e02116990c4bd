// Running a piece of a test in a child process of its own, for what must not
// touch the test process: a lowered file size limit, another user, a call
// that ends the process, a toolkit set up once per process.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zolvi::platform::testing {

struct ChildReport {
  std::string text;                // what the body returned
  std::optional<int> exit_status;  // none when a signal ended the child
};

// Forks, runs `body` in the child and exits it with `exit_status`; returns
// what the body returned and how the child ended. A body that ends the
// process itself reports "" and its own status. Standard streams are flushed
// first, so nothing buffered is written twice.
ChildReport run_in_child(const std::function<std::string()>& body, int exit_status = 0);

}  // namespace zolvi::platform::testing
