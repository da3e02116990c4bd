#include "updater/http_client.h"

#include <curl/curl.h>

#include <climits>
#include <limits>
#include <mutex>

#include "base/client_version.h"
#include "base/strings.h"
#include "platform/certificate_roots.h"
#include "platform/system_proxy.h"
#include "updater/header_rules.h"
#include "updater/response_head_lines.h"

namespace zolvi::updater {
namespace {

// The sign-in schemes libcurl may answer a proxy with, with the user's own
// credentials.
unsigned long integrated_proxy_auth() {
  switch (platform::integrated_proxy_sign_in()) {
    case platform::ProxySignIn::kNegotiate:
      return CURLAUTH_NEGOTIATE;
    case platform::ProxySignIn::kNegotiateOrNtlm:
      return CURLAUTH_NEGOTIATE | CURLAUTH_NTLM;
  }
  return CURLAUTH_NEGOTIATE;
}

// Whether a request through a proxy failed at the proxy, so that another
// route may get through: it could not be found or reached, it would not open
// the way to the server (any answer to CONNECT but success or a request to
// sign in), or a SOCKS or TLS exchange with it failed.
bool failed_at_proxy(CURL* curl, CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
      return true;
    default:
      break;
  }
  long connect_code = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  if (connect_code >= 300 && connect_code != 407) return true;
  curl_off_t connected_after = 0;
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected_after);
  return code == CURLE_OPERATION_TIMEDOUT && connected_after == 0;
}

struct CurlSlist {
  curl_slist* list = nullptr;
  ~CurlSlist() { curl_slist_free_all(list); }
  bool append(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

// State of one transfer, shared with libcurl's callbacks.
struct Transfer {
  CURL* curl = nullptr;
  const ResponseSink* sink = nullptr;
  std::optional<std::uint64_t> max_body_bytes;
  HttpHeaders headers;                     // of the response being received
  bool head_delivered = false;             // on_head ran for the final response
  bool stopped = false;                    // the sink asked to drop the rest
  bool redirecting = false;                // the last complete head was a redirect
  bool too_long = false;                   // the body passed its ceiling or its announced length
  bool through_proxy = false;              // the request goes through a proxy of the caller's
  bool proxy_refused = false;              // the last complete head was the proxy's 407
  HttpResponseHead head;                   // the final response's, once delivered
  std::optional<std::uint64_t> announced;  // the final response's Content-Length
  std::uint64_t received = 0;              // body bytes handed to the sink

  // Returns false when the sink wants no more or the announced body is
  // larger than the ceiling.
  bool deliver_head() {
    head_delivered = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    head.status = static_cast<int>(status);
    head.headers = std::move(headers);
    headers.clear();
    if (sink->on_head && sink->on_head(head) == BodyAction::kStop) {
      stopped = true;
      return false;
    }
    if (auto value = head.header("content-length")) announced = parse_content_length(*value);
    if (announced && max_body_bytes && *announced > *max_body_bytes) {
      too_long = true;
      return false;
    }
    return true;
  }

  // Counts a chunk in; false when it would take the body past the ceiling
  // or past the announced length (which libcurl does not check when the body
  // comes chunked).
  bool admit(std::size_t length) {
    if (received > std::numeric_limits<std::uint64_t>::max() - length) return false;
    const std::uint64_t total = received + length;
    if ((max_body_bytes && total > *max_body_bytes) || (announced && total > *announced)) {
      too_long = true;
      return false;
    }
    received = total;
    return true;
  }
};

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  switch (read_head_line(std::string_view(data, length), transfer->headers)) {
    case HeadLine::kStatusLine:
      // A new response begins: an interim one, a redirect or the final one.
      transfer->redirecting = false;
      transfer->proxy_refused = false;
      return length;
    case HeadLine::kField:
      return length;
    case HeadLine::kEnd:
      break;
  }
  long status = 0;
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return length;  // interim response; the real one follows
  if (status == 407 && transfer->through_proxy) {
    // The proxy's, not the server's: libcurl signs in and asks again if it
    // can, and otherwise the request failed.
    transfer->proxy_refused = true;
    return length;
  }
  bool has_location = false;
  for (const HttpHeader& header : transfer->headers) {
    has_location = has_location || ascii_iequals(header.name, "location");
  }
  if (status >= 300 && status < 400 && has_location) {
    transfer->redirecting = true;  // libcurl follows it
    return length;
  }
  return transfer->deliver_head() ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (transfer->stopped) return 0;
  if (transfer->proxy_refused) return length;  // the proxy's own page
  if (!transfer->head_delivered && !transfer->deliver_head()) return 0;
  // What would pass the ceiling never reaches the sink: the caller holds no
  // more than the ceiling at any time.
  if (!transfer->admit(length)) return 0;
  if (transfer->sink->on_chunk &&
      transfer->sink->on_chunk(std::string_view(data, length)) == BodyAction::kStop) {
    transfer->stopped = true;
    return 0;
  }
  return length;
}

}  // namespace

void HttpClient::global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view updater_user_agent() { return settings::kUpdaterUserAgent; }

std::optional<std::string_view> HttpResponseHead::header(std::string_view name) const {
  for (const HttpHeader& header : headers) {
    if (ascii_iequals(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

std::string http_error_text(HttpErrorKind kind, const Url* url) {
  std::string text;
  switch (kind) {
    case HttpErrorKind::kBuilder:
      text = "builder error";
      break;
    case HttpErrorKind::kRequest:
      text = "error sending request";
      break;
    case HttpErrorKind::kRedirect:
      text = "error following redirect";
      break;
    case HttpErrorKind::kBody:
      text = "request or response body error";
      break;
    case HttpErrorKind::kDecode:
      text = "error decoding response body";
      break;
  }
  if (url) text += " for url (" + url->href() + ")";
  return text;
}

struct HttpClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(HttpClientOptions options, std::unique_ptr<Handle> handle)
    : options_(std::move(options)), handle_(std::move(handle)) {}

HttpClient::~HttpClient() = default;

bool HttpClient::usable_proxy(const Url& proxy) {
  static constexpr std::string_view kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  bool known = false;
  for (std::string_view scheme : kSchemes) known = known || proxy.scheme() == scheme;
  return known && proxy.host() && !proxy.host()->empty();
}

Result<std::unique_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
  if (options.proxy && !usable_proxy(*options.proxy))
    return make_error(http_error_text(HttpErrorKind::kBuilder));

  global_init_once();
  auto handle = std::make_unique<Handle>();
  handle->curl = curl_easy_init();
  if (!handle->curl) return make_error(http_error_text(HttpErrorKind::kBuilder));
  CURL* curl = handle->curl;

  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str()));
  set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L));
  set(curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  if (options.timeout && options.timeout->count() > 0) {
    long limit = options.timeout->count() > LONG_MAX ? LONG_MAX : static_cast<long>(options.timeout->count());
    set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limit));
  }
  if (options.rate_floor && options.rate_floor->window.count() > 0) {
    const auto window = options.rate_floor->window.count();
    long seconds = window > LONG_MAX ? LONG_MAX : static_cast<long>(window);
    set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                         static_cast<long>(options.rate_floor->bytes_per_second)));
    set(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds));
  }

  // The certificate roots: OpenSSL's own environment settings win over the
  // system's store, for users behind an inspecting proxy and for tests.
  const platform::CertificateRoots roots = platform::certificate_roots();
  if (roots.file) {
    set(curl_easy_setopt(curl, CURLOPT_CAINFO, roots.file->c_str()));
    set(curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, roots.file->c_str()));
  }
  if (roots.folder) {
    set(curl_easy_setopt(curl, CURLOPT_CAPATH, roots.folder->c_str()));
    set(curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, roots.folder->c_str()));
  }
  if (roots.revocation == platform::RevocationCheck::kBestEffort) {
    set(curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)));
    set(curl_easy_setopt(curl, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)));
  }
  long verify_peer = options.certificate_check == CertificateCheck::kOn ? 1L : 0L;
  long verify_host = options.hostname_check == HostnameCheck::kOn ? 2L : 0L;
  set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify_peer));
  set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify_host));
  set(curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, verify_peer));
  set(curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, verify_host));

  if (options.proxy) {
    set(curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy->href().c_str()));
    // libcurl's own default for a proxy's port is 1080 whatever the scheme,
    // and the URL parser leaves the default port of http and https out.
    if (auto port = options.proxy->port_or_default())
      set(curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(*port)));
    // The chosen proxy serves every address, whatever NO_PROXY says.
    set(curl_easy_setopt(curl, CURLOPT_NOPROXY, ""));
    if (options.proxy->username().empty()) {
      // A proxy that asks who is there gets the user's own sign-in; the
      // empty name and password tell libcurl to take the system's.
      set(curl_easy_setopt(curl, CURLOPT_PROXYAUTH, integrated_proxy_auth()));
      set(curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":"));
    } else {
      // The name and password in the proxy's address, in the safest way the
      // proxy offers.
      set(curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY));
    }
  } else if (options.proxy_environment == ProxyEnvironment::kIgnore) {
    // An empty proxy tells libcurl to use none, whatever *_proxy says.
    set(curl_easy_setopt(curl, CURLOPT_PROXY, ""));
  }
  if (!ok) return make_error(http_error_text(HttpErrorKind::kBuilder));
  return std::unique_ptr<HttpClient>(new HttpClient(std::move(options), std::move(handle)));
}

// One request between prepare() and finish(): what libcurl's callbacks and
// the reading of the outcome need, at a fixed address while libcurl works.
struct HttpClient::Pending {
  Pending(Url address, ResponseSink response_sink)
      : url(std::move(address)), sink(std::move(response_sink)) {}
  Url url;
  ResponseSink sink;
  CurlSlist lines;
  Transfer transfer;
};

Status HttpClient::prepare(const Url& url, const HttpHeaders& headers, ResponseSink sink) {
  if (url.scheme() != "http" && url.scheme() != "https")
    return make_error(http_error_text(HttpErrorKind::kBuilder, &url));
  if (options_.timeout && options_.timeout->count() <= 0)
    return make_error(http_error_text(HttpErrorKind::kRequest, &url));

  auto pending = std::make_unique<Pending>(url, std::move(sink));
  for (const HttpHeader& header : headers) {
    // "Name:" alone would tell libcurl to drop one of its own headers; "Name;"
    // sends the header with an empty value.
    std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    if (!pending->lines.append(line)) return make_error(http_error_text(HttpErrorKind::kBuilder, &url));
  }

  CURL* curl = handle_->curl;
  Transfer& transfer = pending->transfer;
  transfer.curl = curl;
  transfer.sink = &pending->sink;
  transfer.max_body_bytes = options_.max_body_bytes;
  transfer.through_proxy = options_.proxy.has_value();
  curl_easy_setopt(curl, CURLOPT_URL, pending->url.href().c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, pending->lines.list);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  pending_ = std::move(pending);
  return {};
}

Result<HttpResponseHead> HttpClient::finish(int result) {
  const auto code = static_cast<CURLcode>(result);
  CURL* curl = handle_->curl;
  // The request ends here, whatever its outcome.
  const std::unique_ptr<Pending> pending = std::move(pending_);
  const Url& url = pending->url;
  Transfer& transfer = pending->transfer;
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  if (code == CURLE_OK && transfer.proxy_refused)
    return make_error(http_error_text(HttpErrorKind::kRequest, &url));
  if (code == CURLE_OK && !transfer.head_delivered) transfer.deliver_head();
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.stopped)) return std::move(transfer.head);

  if (options_.proxy && options_.on_proxy_unreachable && failed_at_proxy(curl, code))
    options_.on_proxy_unreachable();
  if (transfer.too_long) return make_error(http_error_text(HttpErrorKind::kBody, &url));
  switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:  // a redirect to a scheme other than http(s)
      return make_error(http_error_text(HttpErrorKind::kRedirect, &url));
    case CURLE_URL_MALFORMAT:
      return make_error(
          http_error_text(transfer.redirecting ? HttpErrorKind::kRedirect : HttpErrorKind::kBuilder, &url));
    default:
      break;
  }
  // Once the final response's head has arrived, what broke was its body.
  return make_error(
      http_error_text(transfer.head_delivered ? HttpErrorKind::kBody : HttpErrorKind::kRequest, &url));
}

void* HttpClient::easy_handle() const { return handle_->curl; }

}  // namespace zolvi::updater
