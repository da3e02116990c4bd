// The updater's HTTP client: one GET per client over libcurl, with the
// request headers in the order given, the updater's User-Agent, an optional
// time limit for the whole exchange (body included), an optional proxy for
// every scheme and the two TLS switches. The body is streamed to a callback.
//
// Trust: the system's certificate roots, or, as OpenSSL-based tools do, the
// file named by SSL_CERT_FILE and (on Linux) the folder named by SSL_CERT_DIR
// when set (platform/certificate_roots.h).
//
// Failures carry the texts the page sees, built by http_error_text():
// "builder error" when the client cannot be made (an unusable proxy),
// "error sending request for url (<address>)" when no response arrived
// (connection, TLS, time limit), "error following redirect for url (...)",
// "request or response body error for url (...)" when the body broke off.
//
// A client is made on any thread and carries one request, which
// TransferLoop::start (transfer_loop.h) hands to the loop's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/http_header.h"
#include "base/result.h"
#include "base/url.h"

namespace zolvi::updater {

// The updater's product token and version, "zolvi-updater/0.2.0": sent with
// every request of the check and of the download.
std::string_view updater_user_agent();

// The slowest a transfer may run: less than `bytes_per_second`, measured by
// libcurl over its last few seconds, for a whole `window` ends it.
struct RateFloor {
  std::uint32_t bytes_per_second = 1;
  std::chrono::seconds window{120};
};

enum class CertificateCheck { kOn, kOff };
enum class HostnameCheck { kOn, kOff };
enum class ProxyEnvironment { kRead, kIgnore };

struct HttpClientOptions {
  std::string user_agent{updater_user_agent()};
  // The whole request, from connecting to the last byte of the body. None: no
  // limit. Zero: every request fails at once as timed out.
  std::optional<std::chrono::milliseconds> timeout;
  // Fails a request that receives less than `bytes_per_second` for a whole
  // `window` (a server that never answers, stops sending or trickles):
  // "error sending request" before the response's head, the body error after
  // it. None: no such limit.
  std::optional<RateFloor> rate_floor;
  // The most body bytes a 2xx response may carry. A larger announced
  // Content-Length fails when the head arrives, before any chunk; a body
  // that grows past it fails before the chunk that would cross it reaches
  // the sink. Either way with the body error. None: no ceiling.
  std::optional<std::uint64_t> max_body_bytes;
  // Used for every scheme: http, https, socks4, socks4a, socks5 or socks5h.
  // One that asks for a sign-in (407) gets the user's own through the system
  // (Negotiate; on Windows NTLM too), or the name and password its address
  // holds; when it refuses them, or the system has none, the request fails
  // with "error sending request".
  std::optional<Url> proxy;
  // Without `proxy`: whether libcurl takes one from the *_proxy variables
  // (kRead) or goes straight to the server (kIgnore).
  ProxyEnvironment proxy_environment = ProxyEnvironment::kRead;
  // Told on the thread that ends a request through `proxy`, before its
  // failure is handed on, when it failed at the proxy (not found, not
  // reached, no way through to the server; not when it asked for a sign-in),
  // so that the caller may try another route.
  std::function<void()> on_proxy_unreachable;
  CertificateCheck certificate_check = CertificateCheck::kOn;
  HostnameCheck hostname_check = HostnameCheck::kOn;
};

// The status line and headers of the final response (after redirects).
struct HttpResponseHead {
  int status = 0;
  HttpHeaders headers;  // as received, in order; names as the server spelt them

  // The first header of that name (ASCII case ignored), or none.
  std::optional<std::string_view> header(std::string_view name) const;
};

// What to do with the rest of a response.
enum class BodyAction { kContinue, kStop };

// Receives a response: on_head once, before any chunk; then on_chunk for each
// piece of the body in order, until one returns kStop (the rest is dropped
// and the request still succeeds).
struct ResponseSink {
  std::function<BodyAction(const HttpResponseHead& head)> on_head;
  std::function<BodyAction(std::string_view chunk)> on_chunk;
};

enum class HttpErrorKind {
  kBuilder,   // "builder error"
  kRequest,   // "error sending request"
  kRedirect,  // "error following redirect"
  kBody,      // "request or response body error"
  kDecode,    // "error decoding response body"
};

// The failure text of `kind`, followed by " for url (<href>)" when `url` is
// given.
std::string http_error_text(HttpErrorKind kind, const Url* url = nullptr);

class HttpClient {
 public:
  // Fails with "builder error" for a proxy that is not usable (a scheme other
  // than those above, or no host) or when libcurl cannot make a handle.
  static Result<std::unique_ptr<HttpClient>> create(HttpClientOptions options);
  // Whether create() takes `proxy` (a scheme above and a host).
  static bool usable_proxy(const Url& proxy);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

 private:
  friend class TransferLoop;
  struct Handle;
  struct Pending;
  explicit HttpClient(HttpClientOptions options, std::unique_ptr<Handle> handle);

  // The two halves of a request around libcurl's work: set the handle up for
  // it, and read what came of it (`code` is libcurl's result). In between,
  // libcurl performs the request on easy_handle() (its CURL*).
  Status prepare(const Url& url, const HttpHeaders& headers, ResponseSink sink);
  Result<HttpResponseHead> finish(int code);
  void* easy_handle() const;

  // libcurl must be set up once per process before handles are made; the
  // client and the loop do it on first use, out of every caller's hands.
  static void global_init_once();

  HttpClientOptions options_;
  // Between prepare() and finish(); declared before the handle, which points
  // into it, so that the handle goes first.
  std::unique_ptr<Pending> pending_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace zolvi::updater
