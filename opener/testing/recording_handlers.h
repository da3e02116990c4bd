// Recording stand-ins for the programs the opener starts (xdg-open, gio, a
// named program): small shell scripts that write how they were started to a
// record and end. While a RecordingHandlers lives, PATH holds only their
// folder, so a program it does not provide cannot be found at all. Linux
// only.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "opener/testing/test_environment.h"

namespace zolvi::opener::testing {

class RecordingHandlers {
 public:
  // Provides the programs named in `programs` ("xdg-open", "gio", ...); none
  // gives a PATH on which nothing is found.
  explicit RecordingHandlers(const std::vector<std::string>& programs);

  // Waits until `count` calls have been recorded, or a generous minute has
  // passed (so that a call that never comes fails the test rather than hangs
  // it), and hands over the calls recorded by then, removing them. Each call
  // is the program's name followed by its arguments. Calls come in no
  // particular order.
  std::vector<std::vector<std::string>> take_calls(std::size_t count);

  // Whether setting up worked; the folder is empty otherwise.
  bool ready() const { return ready_; }

 private:
  TestFolder folder_;
  std::string records_;
  bool ready_ = false;
  std::optional<ScopedEnvironment> path_;
};

}  // namespace zolvi::opener::testing
