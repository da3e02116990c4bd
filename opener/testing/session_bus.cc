/*
 * Starts helper processes and treats the first line each prints as the sign that it is ready.
 * TestProcess does the forking, waiting and ending; TestSessionBus and StandInFileManager build on
 * it, taking that line as the bus address and as the word "ready". The bus must be started first,
 * because the file manager finds it through the environment variable that the bus sets. Calls come
 * back through a tab-separated file in the file manager's folder.
 */
#include "opener/testing/session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace zolvi::opener::testing {

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Result<std::unique_ptr<TestProcess>> TestProcess::start(const std::vector<std::string>& argv,
                                                        std::string& first_line, const std::string& log) {
  int out[2];
  // O_CLOEXEC closes both pipe ends in the started program; the copy that dup2 makes as its
  // standard output does not carry the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return make_error(errno_text("pipe"));
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    // The text is built before the two close calls, since they may overwrite errno.
    const std::string error = errno_text("fork");
    close(out[0]);
    close(out[1]);
    return make_error(error);
  }
  if (pid == 0) {
    dup2(out[1], 1);
    if (!log.empty()) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) dup2(fd, 2);
    }
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent. The child's end
    // closes the pipe, so the parent learns of a failed execv as an end of file.
    _exit(127);
  }
  // The parent must drop its own copy of the write end, or the read below would never see an end
  // of file when the program dies early.
  close(out[1]);
  // Taking ownership before the read means that the error return below also ends and reaps the
  // child.
  auto process = std::unique_ptr<TestProcess>(new TestProcess(pid));
  // The first line is the program's signal that it is ready; reading it is
  // the whole wait, with no clock involved.
  first_line.clear();
  char c;
  ssize_t got;
  while ((got = read(out[0], &c, 1)) == 1 && c != '\n') first_line += c;
  close(out[0]);
  if (got != 1) return make_error(argv[0] + " ended before it was ready");
  return process;
}

// waitpid has no time limit, so a started program must end on SIGTERM. A signal that interrupts
// the wait just repeats it.
TestProcess::~TestProcess() {
  kill(pid_, SIGTERM);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

Result<std::unique_ptr<TestSessionBus>> TestSessionBus::start() {
  auto bus = std::unique_ptr<TestSessionBus>(new TestSessionBus());
  if (bus->folder_.path().empty()) return make_error("no folder for the bus");
  const std::string config = bus->folder_ / "session.conf";
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir="
      << bus->folder_.path()
      << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
  // Its complaints (as root: that it may not raise its descriptor limit) go
  // to a log beside the configuration rather than into the test's output.
  const std::string log = bus->folder_ / "dbus-daemon.log";
  // --nofork keeps the daemon in the process that TestProcess will signal, and --print-address
  // makes its first line the address, which lands directly in address_.
  auto daemon = TestProcess::start(
      {"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"}, bus->address_, log);
  if (!daemon) {
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return make_error(daemon.error() + (said.empty() ? "" : ": " + said));
  }
  bus->daemon_ = std::move(*daemon);
  // Set last, so a failed start leaves the variable alone. As the last member, environment_ is
  // also destroyed first: the variable is restored before the daemon ends and its folder goes.
  bus->environment_.emplace("DBUS_SESSION_BUS_ADDRESS", bus->address_);
  return bus;
}

Result<std::unique_ptr<StandInFileManager>> StandInFileManager::start(StandInAnswer answer) {
  auto manager = std::unique_ptr<StandInFileManager>(new StandInFileManager());
  if (manager->folder_.path().empty()) return make_error("no folder for the record");
  std::vector<std::string> argv = {ZOLVI_STAND_IN_FILE_MANAGER, manager->folder_ / "calls"};
  if (answer == StandInAnswer::kRefuse) argv.push_back("--refuse");
  if (answer == StandInAnswer::kHold) argv.push_back("--hold");
  std::string line;
  auto process = TestProcess::start(argv, line);
  if (!process) return process.take_error();
  // Any other first line is an error; returning here destroys `process`, which ends the program.
  if (line != "ready") return make_error("the stand-in file manager said " + line);
  manager->process_ = std::move(*process);
  return manager;
}

std::vector<std::vector<std::string>> StandInFileManager::calls() const {
  std::vector<std::vector<std::string>> calls;
  std::ifstream in(folder_ / "calls");
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> call;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) call.push_back(field);
    if (!line.empty() && line.back() == '\t') call.emplace_back();  // the empty startup id
    calls.push_back(std::move(call));
  }
  return calls;
}

// Nothing is removed from the record, so `count` is the total since the start, not the number of
// new calls. After a timeout the result may be shorter than `count`.
std::vector<std::vector<std::string>> StandInFileManager::wait_for_calls(std::size_t count) const {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    auto recorded = calls();
    if (recorded.size() >= count || std::chrono::steady_clock::now() > give_up) return recorded;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace zolvi::opener::testing
