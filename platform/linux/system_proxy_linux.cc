#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/linux/close_descriptors.h"
#include "platform/linux/executable_search.h"
#include "platform/system_proxy.h"

extern char** environ;

namespace zolvi::platform {
namespace {

// libproxy's own front end (Debian's libproxy-tools): it answers each
// address given on its command line with one line, the proxies to try in
// order, separated by spaces. Running it instead of loading libproxy keeps
// libproxy's plug-ins out of the client: its PAC runner alone brings a
// JavaScript engine of several MiB, and its GNOME plug-in a helper process.
constexpr std::string_view kProxyProgram = "proxy";

// Addresses per run: the lookups of a burst of checks share one run, and the
// command line stays far below any limit.
constexpr std::size_t kAddressesPerRun = 64;

// A PAC script that cannot be had within this long is treated as one that
// cannot be had at all: the address goes direct, as libproxy sends it when
// the script fails to load.
constexpr std::chrono::seconds kRunLimit{30};

enum class RunEnd { kExited, kFailed, kTimedOut };

struct Run {
  std::string output;
  RunEnd end = RunEnd::kFailed;
};

// Runs `program` with `arguments`, its standard output collected, its input
// and error output on /dev/null and none of the client's other descriptors.
Run run_collecting(const std::string& program, std::span<const std::string> arguments) {
  Run run;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return run;
  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls.
  const pid_t pid = fork();
  if (pid < 0) {
    close(output[0]);
    close(output[1]);
    return run;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 2) < 0 || dup2(output[1], 1) < 0) _exit(127);
    close_descriptors_from(3);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program.c_str(), argv.data(), environ);
    _exit(127);
  }
  close(output[1]);

  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  bool timed_out = false;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd ready{.fd = output[0], .events = POLLIN, .revents = 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;  // the deadline is checked above
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(output[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    run.end = RunEnd::kTimedOut;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.end = RunEnd::kExited;
  }
  return run;
}

// One answer line: the entries split by spaces. An empty line (libproxy
// could not read the address) or an entry that is not a URL gives none.
std::optional<ProxyList> read_answer(std::string_view line) {
  ProxyList proxies;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) {
      std::string_view entry = line.substr(start, end - start);
      if (entry.find("://") == std::string_view::npos) return std::nullopt;
      for (char c : entry) {
        if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return std::nullopt;
      }
      proxies.emplace_back(entry);
    }
    start = end + 1;
  }
  if (proxies.empty()) return std::nullopt;
  return proxies;
}

}  // namespace

// libcurl's NTLM needs a password; only Negotiate takes the user's Kerberos
// tickets.
ProxySignIn integrated_proxy_sign_in() { return ProxySignIn::kNegotiate; }

struct SystemProxyResolver::State {
  std::optional<std::string> program;  // libproxy's front end, when installed
};

SystemProxyResolver::SystemProxyResolver(std::unique_ptr<State> state) : state_(std::move(state)) {}
SystemProxyResolver::~SystemProxyResolver() = default;

std::unique_ptr<SystemProxyResolver> SystemProxyResolver::create() {
  auto state = std::make_unique<State>();
  const char* path = std::getenv("PATH");
  const std::string_view names[] = {kProxyProgram};
  state->program = find_executable_on_path(path ? path : "/usr/bin:/bin", names);
  return std::unique_ptr<SystemProxyResolver>(new SystemProxyResolver(std::move(state)));
}

std::vector<std::optional<ProxyList>> SystemProxyResolver::proxies_for(
    std::span<const std::string> addresses) {
  std::vector<std::optional<ProxyList>> answers(addresses.size());
  // Without libproxy the environment decides, as libcurl reads it.
  if (!state_->program) return answers;
  for (std::size_t first = 0; first < addresses.size(); first += kAddressesPerRun) {
    const auto batch = addresses.subspan(first, std::min(kAddressesPerRun, addresses.size() - first));
    Run run = run_collecting(*state_->program, batch);
    std::size_t line_start = 0;
    std::size_t answered = 0;
    while (answered < batch.size()) {
      const std::size_t line_end = run.output.find('\n', line_start);
      if (line_end == std::string::npos) break;
      answers[first + answered++] =
          read_answer(std::string_view(run.output).substr(line_start, line_end - line_start));
      line_start = line_end + 1;
    }
    // An unfinished PAC lookup goes direct; a run that broke off says nothing.
    if (run.end == RunEnd::kTimedOut) {
      for (std::size_t i = answered; i < batch.size(); ++i) answers[first + i] = ProxyList{"direct://"};
    }
  }
  return answers;
}

}  // namespace zolvi::platform
