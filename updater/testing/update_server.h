// Test support: the scripted loopback update server (tests/servers/
// update_server.mjs) as a child process, the test CA the updater is made to
// trust, and a loopback port that refuses connections.
//
// For tests and benchmarks only. One thread uses a server at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace zolvi::updater::testing {

// The folder holding the test CA: $ZOLVI_TEST_DIR/testca, or testca in this
// build's folder. Makes the CA there when it is missing (openssl), and points
// SSL_CERT_FILE at its certificate so that the updater trusts the server.
// Call before any other thread starts.
Result<std::string> use_test_ca();

// Makes, in `dir`, a certificate set like the test CA's (make_test_ca.sh)
// but from a CA of its own, which the updater does not trust. Returns `dir`.
Result<std::string> make_untrusted_certificates(const std::string& dir);

class UpdateServer {
 public:
  enum class Proxy { kNone, kConnect };

  // The loopback proxies and the PAC file that a server may run beside it.
  struct Proxies {
    int count = 1;
    // What each proxy asks of a CONNECT: "negotiate" (a sign-in it never
    // accepts) or "" (nothing).
    std::vector<std::string> auth;
    // A PAC script served at pac_url(); "{{proxyN}}" in it becomes proxy N's
    // "127.0.0.1:<port>". Each answer waits `pac_delay_ms`.
    std::optional<std::string> pac;
    int pac_delay_ms = 0;
  };

  // Starts `node update_server.mjs` with `rules` (see that file) on `port`
  // (0: a free one) and waits for it to listen; with Proxy::kConnect, its
  // loopback CONNECT proxy too. It presents the server certificate in
  // `cert_dir` (made by make_test_ca.sh), by default the test CA's.
  static Result<std::unique_ptr<UpdateServer>> start(const nlohmann::json& rules, Proxy proxy = Proxy::kNone,
                                                     int max_requests = 1000, std::uint16_t port = 0,
                                                     std::optional<std::string> cert_dir = std::nullopt);
  // start() with `proxies` beside the server.
  static Result<std::unique_ptr<UpdateServer>> start(const nlohmann::json& rules, const Proxies& proxies);
  ~UpdateServer();  // ends the server and waits for it
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:<port>"
  std::string origin() const;
  // "http://127.0.0.1:<proxy port>", with Proxy::kConnect; of proxy `index`
  // with Proxies.
  std::string proxy_origin(std::size_t index = 0) const;
  std::uint16_t proxy_port(std::size_t index = 0) const {
    return index < proxy_ports_.size() ? proxy_ports_[index] : 0;
  }
  // "http://127.0.0.1:<port>/proxy.pac", with a PAC script.
  std::string pac_url() const;

  // The next event the server reported: a request {"method", "url",
  // "headers": [name, value, ...]}, a tunnel asked for {"connect":
  // "host:port", "proxy": index, "authorization": header or null}, or a
  // fetch of the PAC file {"pac": path}. None if the server ended or reported
  // nothing within `wait`.
  std::optional<nlohmann::json> next_request(std::chrono::milliseconds wait = std::chrono::seconds(30));

 private:
  UpdateServer() = default;
  static Result<std::unique_ptr<UpdateServer>> launch(const nlohmann::json& rules, const Proxies* proxies,
                                                      int max_requests, std::uint16_t port,
                                                      std::optional<std::string> cert_dir);
  std::optional<std::string> read_line(std::chrono::milliseconds wait = std::chrono::seconds(30));

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string buffered_;
  std::uint16_t port_ = 0;
  std::vector<std::uint16_t> proxy_ports_;
  std::uint16_t pac_port_ = 0;
};

// A port on 127.0.0.1 that is bound but never listens, so that connecting to
// it is refused, and that no other process can take while this lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The value of header `name` (ASCII case ignored) in a reported request.
std::optional<std::string> request_header(const nlohmann::json& request, std::string_view name);

}  // namespace zolvi::updater::testing
