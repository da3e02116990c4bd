// A private D-Bus session bus for a test, and the stand-in file manager
// (stand_in_file_manager.cc) serving org.freedesktop.FileManager1 on it.
// Linux only.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "opener/testing/test_environment.h"

namespace zolvi::opener::testing {

// A program started for a test, ended (SIGTERM, then reaped) with the object.
class TestProcess {
 public:
  // Starts `argv` (argv[0] an absolute path) with its standard output on a
  // pipe and waits for its first line, which it returns in `first_line`.
  // Standard error goes to `log` when one is named.
  static Result<std::unique_ptr<TestProcess>> start(const std::vector<std::string>& argv,
                                                    std::string& first_line, const std::string& log = {});
  ~TestProcess();

 private:
  explicit TestProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

// dbus-daemon with a configuration of its own: it listens in a fresh folder
// and activates no services, so nothing installed on the machine answers on
// it. While it lives, DBUS_SESSION_BUS_ADDRESS names it.
class TestSessionBus {
 public:
  static Result<std::unique_ptr<TestSessionBus>> start();

  const std::string& address() const { return address_; }

 private:
  TestSessionBus() = default;
  TestFolder folder_;
  std::unique_ptr<TestProcess> daemon_;
  std::string address_;
  std::optional<ScopedEnvironment> environment_;
};

enum class StandInAnswer {
  kShow,    // answers every call with success
  kRefuse,  // answers every call with an error
  kHold,    // never answers; callers get NoReply once the stand-in ends
};

// The stand-in file manager on the bus in DBUS_SESSION_BUS_ADDRESS, started
// once it owns its name.
class StandInFileManager {
 public:
  static Result<std::unique_ptr<StandInFileManager>> start(StandInAnswer answer);

  // Every call answered so far, in order: the method, the URIs, then the
  // startup id.
  std::vector<std::vector<std::string>> calls() const;

  // Waits until `count` calls have been recorded, or a generous minute has
  // passed, and returns calls() then.
  std::vector<std::vector<std::string>> wait_for_calls(std::size_t count) const;

 private:
  StandInFileManager() = default;
  TestFolder folder_;
  std::unique_ptr<TestProcess> process_;
};

}  // namespace zolvi::opener::testing
