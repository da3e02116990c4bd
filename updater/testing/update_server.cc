/*
 * Runs the scripted server as a node child process and talks to it through two pipes. launch()
 * makes sure the test CA exists, spawns the child and blocks on its first stdout line, a JSON
 * object naming the ports it took. Later stdout lines are events, which next_request() hands out
 * one by one through the same line buffer. The UpdateServer object owns the process and both pipe
 * ends, so destroying it ends the child.
 */
#include "updater/testing/update_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/strings.h"
#include "updater/http_client.h"

extern char** environ;

namespace zolvi::updater::testing {
namespace {

std::string system_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Result<std::string> use_test_ca() {
  const char* test_dir = std::getenv("ZOLVI_TEST_DIR");
  // An unset and an empty ZOLVI_TEST_DIR both fall back to the build folder; "/tmp/t" gives
  // "/tmp/t/testca". The variable is set below without overwriting, so a value that is already
  // there stays.
  std::string dir =
      (test_dir && *test_dir ? std::string(test_dir) : std::string(ZOLVI_BINARY_DIR)) + "/testca";
  if (!std::filesystem::exists(dir + "/ca.pem") || !std::filesystem::exists(dir + "/server.pem")) {
    std::string command = std::string("'") + ZOLVI_SOURCE_DIR + "/tests/tls/make_test_ca.sh' '" + dir + "'";
    if (std::system(command.c_str()) != 0) return make_error("could not make the test CA in " + dir);
  }
  ::setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
  ::setenv("ZOLVI_TEST_DIR", std::filesystem::path(dir).parent_path().c_str(), 0);
  return dir;
}

// Unlike use_test_ca(), this runs the script on each call and leaves the environment alone, so
// SSL_CERT_FILE keeps naming the other CA. The result suits start()'s `cert_dir`.
Result<std::string> make_untrusted_certificates(const std::string& dir) {
  std::string command =
      std::string("'") + ZOLVI_SOURCE_DIR + "/tests/tls/make_test_ca.sh' '" + dir + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return make_error("could not make a CA in " + dir);
  return dir;
}

Result<std::unique_ptr<UpdateServer>> UpdateServer::start(const nlohmann::json& rules, Proxy proxy,
                                                          int max_requests, std::uint16_t port,
                                                          std::optional<std::string> cert_dir) {
  // The defaults mean one proxy, no auth entries and no PAC script. launch() uses the pointer only
  // until it returns, so a local is enough.
  const Proxies one;
  return launch(rules, proxy == Proxy::kConnect ? &one : nullptr, max_requests, port, std::move(cert_dir));
}

Result<std::unique_ptr<UpdateServer>> UpdateServer::start(const nlohmann::json& rules,
                                                          const Proxies& proxies) {
  return launch(rules, &proxies, 1000, 0, std::nullopt);
}

Result<std::unique_ptr<UpdateServer>> UpdateServer::launch(const nlohmann::json& rules,
                                                           const Proxies* proxies, int max_requests,
                                                           std::uint16_t port,
                                                           std::optional<std::string> cert_dir) {
  auto ca = use_test_ca();
  if (!ca) return ca.take_error();

  int in[2];
  int out[2];
  // Close-on-exec keeps the parent's pipe ends out of the child. The dup2 actions below clear the
  // flag on descriptors 0 and 1, so those copies survive the exec.
  if (::pipe2(in, O_CLOEXEC) != 0) return make_error(system_error("pipe"));
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return make_error(system_error("pipe"));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

  std::string script = std::string(ZOLVI_SOURCE_DIR) + "/tests/servers/update_server.mjs";
  std::string rules_text = rules.dump();
  std::string limit = std::to_string(max_requests);
  std::vector<std::string> args = {"node",           script,     "--port",     std::to_string(port),
                                   "--rules",        rules_text, "--cert-dir", cert_dir ? *cert_dir : *ca,
                                   "--max-requests", limit};
  if (proxies) {
    // The auth list travels as one JSON argument, for example ["negotiate",""]; an empty list
    // becomes [].
    args.insert(args.end(), {"--connect-proxy", std::to_string(proxies->count), "--proxy-auth",
                             nlohmann::json(proxies->auth).dump()});
    if (proxies->pac)
      args.insert(args.end(),
                  {"--pac", *proxies->pac, "--pac-delay-ms", std::to_string(proxies->pac_delay_ms)});
  }
  // These pointers reach into the strings of `args`, so `args` must be complete before this point:
  // a later insert could move the strings and leave them dangling.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Created before the spawn so that each later error return runs the destructor, which closes the
  // pipes and ends a child that did start.
  std::unique_ptr<UpdateServer> server(new UpdateServer());
  int spawned = ::posix_spawnp(&server->pid_, "node", &actions, nullptr, argv.data(), environ);
  // The parent then drops its copies of the child's ends. While it held out[1] open, read_line()
  // would never see end of file after the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  server->stdin_fd_ = in[1];
  server->stdout_fd_ = out[0];
  // posix_spawnp returns the error number instead of setting errno. The pid is unspecified after a
  // failure, so it goes back to -1 to keep the destructor from signalling an unrelated process.
  if (spawned != 0) {
    server->pid_ = -1;
    return make_error(std::string("could not start node: ") + std::strerror(spawned));
  }

  auto line = server->read_line();
  if (!line) return make_error("the update server did not start");
  // A line that is not JSON, a missing key and a value of the wrong type all throw a
  // json::exception, and the line itself becomes the error text. Proxy and PAC ports are required
  // only when they were asked for.
  try {
    nlohmann::json ready = nlohmann::json::parse(*line);
    server->port_ = ready.at("port").get<std::uint16_t>();
    if (proxies) server->proxy_ports_ = ready.at("proxyPorts").get<std::vector<std::uint16_t>>();
    if (proxies && proxies->pac) server->pac_port_ = ready.at("pacPort").get<std::uint16_t>();
  } catch (const nlohmann::json::exception&) {
    return make_error("the update server said " + *line);
  }
  return server;
}

UpdateServer::~UpdateServer() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child so that no zombie remains; a signal that interrupts the wait just
    // repeats it. The read end of stdout stays open until the child is gone.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

std::string UpdateServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string UpdateServer::proxy_origin(std::size_t index) const {
  // An index without a proxy gives port 0, as in proxy_port().
  return "http://127.0.0.1:" + std::to_string(index < proxy_ports_.size() ? proxy_ports_[index] : 0);
}

std::string UpdateServer::pac_url() const {
  return "http://127.0.0.1:" + std::to_string(pac_port_) + "/proxy.pac";
}

std::optional<std::string> UpdateServer::read_line(std::chrono::milliseconds wait) {
  for (;;) {
    // One read can bring several lines or part of one, so the buffer is searched before polling.
    // With "a\nb" buffered, this returns "a" and keeps "b" until its newline arrives.
    if (std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    pollfd ready{stdout_fd_, POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t n = ::read(stdout_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of file and read errors both end up here; an unfinished last line stays in the buffer
    // and is not returned.
    if (n <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<nlohmann::json> UpdateServer::next_request(std::chrono::milliseconds wait) {
  auto line = read_line(wait);
  if (!line) return std::nullopt;
  // Parsing without exceptions yields a discarded value for malformed text. That line is already
  // consumed, and the caller gets the same empty result as for a timeout.
  nlohmann::json request = nlohmann::json::parse(*line, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded()) return std::nullopt;
  return request;
}

RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back in network byte
  // order. If any step fails, port_ stays 0.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> request_header(const nlohmann::json& request, std::string_view name) {
  const nlohmann::json& headers = request.at("headers");
  // Names sit at even positions with their values right after them. For ["Host","a","Accept","b"]
  // and "accept", i = 0 does not match and i = 2 returns "b". The first match wins, and a name
  // without a value at the end is ignored. An event without "headers" makes at() above throw.
  for (std::size_t i = 0; i + 1 < headers.size(); i += 2) {
    if (ascii_iequals(headers[i].get<std::string>(), name)) return headers[i + 1].get<std::string>();
  }
  return std::nullopt;
}

}  // namespace zolvi::updater::testing
