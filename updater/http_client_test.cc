/*
 * Runs HttpClient requests through a TransferLoop, mostly against a local UpdateServer, and
 * compares the response or the exact failure text with what is expected. Small helpers build
 * addresses, clients and servers and report setup trouble as test failures, while the two get()
 * overloads block until a request has ended, one of them gathering the body through a sink. The
 * tests share the process environment: SSL_CERT_FILE must name the test CA before they run, and
 * the tests that change it put it back.
 */
#include "updater/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>

#include "bridge/testing/test_tasks.h"
#include "updater/testing/run_to_end.h"
#include "updater/testing/update_server.h"
#include "updater/transfer_loop.h"

namespace zolvi::updater {
namespace {

using testing::RefusingPort;
using testing::request_header;
using testing::UpdateServer;

// For addresses that must parse: a failed expectation is recorded but does not stop the test, and
// the result is dereferenced either way.
Url url(const std::string& text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return *parsed;
}

// Only for options that create() accepts. A test that expects create() to fail calls it directly,
// since a failure here counts against the test.
std::unique_ptr<HttpClient> client(HttpClientOptions options = {}) {
  auto made = HttpClient::create(std::move(options));
  EXPECT_TRUE(made.ok()) << made.error();
  return std::move(made).value();
}

// `client`'s GET of `url` on a transfer loop, as the updater sends every
// request, waited for.
Result<HttpResponseHead> get(std::unique_ptr<HttpClient> client, const Url& url, const HttpHeaders& headers,
                             ResponseSink sink) {
  // Declared before the loop that is given its schedule, so it is destroyed after the loop.
  bridge::testing::TestTasks tasks;
  TransferLoop transfers(tasks.schedule());
  return testing::run_to_end<HttpResponseHead>([&](TransferLoop::Done done) {
    // The client is moved into the loop, so every call needs a new one. Capturing by reference
    // works because run_to_end() holds this frame until the request is over.
    transfers.start(std::move(client), url, headers, std::move(sink), std::move(done));
  });
}

// A response with its body collected.
struct Response {
  HttpResponseHead head;
  std::string body;
};

Result<Response> get(std::unique_ptr<HttpClient> client, const Url& url, const HttpHeaders& headers) {
  Response response;
  // Both callbacks write into the local `response` by reference, which stays alive because the
  // four-argument get() returns only once the request has ended.
  ResponseSink sink{
      .on_head =
          [&response](const HttpResponseHead& head) {
            response.head = head;
            return BodyAction::kContinue;
          },
      .on_chunk =
          [&response](std::string_view chunk) {
            // The chunk is only a view, so its bytes are copied out before the callback returns.
            response.body.append(chunk);
            return BodyAction::kContinue;
          },
  };
  auto head = get(std::move(client), url, headers, std::move(sink));
  // A failure drops whatever part of the body had already been collected.
  if (!head) return head.take_error();
  return response;
}

std::unique_ptr<UpdateServer> server(const nlohmann::json& rules,
                                     UpdateServer::Proxy proxy = UpdateServer::Proxy::kNone) {
  auto started = UpdateServer::start(rules, proxy);
  EXPECT_TRUE(started.ok()) << started.error();
  // Null after a failed start, because an ASSERT cannot be used in a function that returns a
  // value. Callers therefore check the pointer before using it.
  return started.ok() ? std::move(started).value() : nullptr;
}

TEST(HttpErrorText, IsTheKindFollowedByTheAddressWhenThereIsOne) {
  Url address = url("https://updates.example/a?b=c");
  struct Case {
    HttpErrorKind kind;
    const Url* url;
    std::string text;
  } cases[] = {
      {HttpErrorKind::kBuilder, nullptr, "builder error"},
      {HttpErrorKind::kBuilder, &address, "builder error for url (https://updates.example/a?b=c)"},
      {HttpErrorKind::kRequest, &address, "error sending request for url (https://updates.example/a?b=c)"},
      {HttpErrorKind::kRedirect, &address,
       "error following redirect for url (https://updates.example/a?b=c)"},
      {HttpErrorKind::kBody, &address,
       "request or response body error for url (https://updates.example/a?b=c)"},
      {HttpErrorKind::kDecode, &address,
       "error decoding response body for url (https://updates.example/a?b=c)"},
  };
  for (const Case& c : cases) EXPECT_EQ(http_error_text(c.kind, c.url), c.text);
}

TEST(HttpClient, UserAgentIsTheUpdatersProductTokenAndVersion) {
  EXPECT_EQ(updater_user_agent(), "zolvi-updater/0.2.0");
}

TEST(HttpClient, SendsHeadersInOrderAndReadsTheWholeResponse) {
  auto updates = server({{{"path", "/hello"},
                          {"status", 201},
                          {"body", "hello there"},
                          {"contentType", "text/plain"},
                          {"headers", {{"X-Reply", "yes"}}}}});
  ASSERT_TRUE(updates);
  // The empty value matters: libcurl treats a header line with nothing after the colon as a
  // request to leave that header out, so an empty one has to be passed in its own form to be sent
  // at all.
  auto response = get(client(), url(updates->origin() + "/hello"),
                      {{"x-first", "1"}, {"Accept", "text/plain"}, {"x-empty", ""}, {"x-last", "a\tb"}});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->head.status, 201);
  EXPECT_EQ(response->body, "hello there");
  EXPECT_EQ(response->head.header("x-reply"), "yes");
  // "hello there" is 11 bytes. The odd spelling of the name checks that lookup ignores case.
  EXPECT_EQ(response->head.header("CONTENT-LENGTH"), "11");
  EXPECT_EQ(response->head.header("x-missing"), std::nullopt);

  auto request = updates->next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["method"], "GET");
  EXPECT_EQ((*request)["url"], "/hello");
  EXPECT_EQ(request_header(*request, "user-agent"), "zolvi-updater/0.2.0");
  EXPECT_EQ(request_header(*request, "accept"), "text/plain");
  EXPECT_EQ(request_header(*request, "x-empty"), "");
  // The caller's headers keep their order.
  std::vector<std::string> names;
  const nlohmann::json& raw = (*request)["headers"];
  // The raw headers are one flat array of name, value, name, value, so names sit at 0, 2, 4 and so
  // on. The "x-" filter leaves out Accept and User-Agent, whose places are not under test.
  for (std::size_t i = 0; i < raw.size(); i += 2) {
    std::string name = raw[i];
    if (name.starts_with("x-")) names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"x-first", "x-empty", "x-last"}));
}

TEST(HttpClient, StreamsTheBodyAndStopsWhenTheSinkSaysSo) {
  // Has to be larger than a single chunk, or stopping after the first one could not be told from
  // reading everything.
  constexpr std::size_t kSize = 2000000;
  auto updates = server({{{"path", "/big"}, {"bodyBytes", kSize}}});
  ASSERT_TRUE(updates);
  int heads = 0;
  std::size_t received = 0;
  ResponseSink sink{
      .on_head =
          [&heads](const HttpResponseHead& head) {
            ++heads;
            EXPECT_EQ(head.status, 200);
            EXPECT_EQ(head.header("content-length"), std::to_string(kSize));
            return BodyAction::kContinue;
          },
      .on_chunk =
          [&received](std::string_view chunk) {
            received += chunk.size();
            return BodyAction::kStop;
          },
  };
  // The sink is copied here, but its callbacks hold references, so the counters above are still
  // the ones updated.
  auto head = get(client(), url(updates->origin() + "/big"), {}, sink);
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(heads, 1);
  EXPECT_GT(received, 0u);
  // More than zero and less than the full size together show that a chunk arrived and that the
  // rest was dropped, while the request still counted as a success.
  EXPECT_LT(received, kSize);
}

TEST(HttpClient, FollowsARedirect) {
  auto updates = server({{{"path", "/old"}, {"redirect", "/new"}}, {{"path", "/new"}, {"body", "moved"}}});
  ASSERT_TRUE(updates);
  auto response = get(client(), url(updates->origin() + "/old"), {});
  ASSERT_TRUE(response.ok()) << response.error();
  // A 200 here is the head of /new; the redirect's own status is not what the caller gets.
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "moved");
}

TEST(HttpClient, FailuresCarryTheirTextAndTheAddress) {
  // Eleven redirects in a row, one too many.
  nlohmann::json rules = nlohmann::json::array();
  // i runs from 0 to 10, giving /loop0 to /loop1 up to /loop10 to /loop11. Following ten of them
  // is not enough to reach the body at /loop11.
  for (int i = 0; i < 11; ++i) {
    rules.push_back({{"path", "/loop" + std::to_string(i)}, {"redirect", "/loop" + std::to_string(i + 1)}});
  }
  rules.push_back({{"path", "/loop11"}, {"body", "never reached"}});
  rules.push_back({{"path", "/to-ftp"}, {"redirect", "ftp://127.0.0.1/file"}});
  // The 20 second delays dwarf the 300 ms limit used below, so the limit ends both requests.
  // Holding back the head gives the sending error; holding back only the body gives the body
  // error.
  rules.push_back({{"path", "/slow-head"}, {"delayMs", 20000}, {"body", "late"}});
  rules.push_back({{"path", "/slow-body"}, {"bodyDelayMs", 20000}, {"body", "0123456789"}});
  auto updates = server(rules);
  ASSERT_TRUE(updates);
  RefusingPort refusing;
  const std::string origin = updates->origin();
  const std::string refused = "https://127.0.0.1:" + std::to_string(refusing.port()) + "/x";

  struct Case {
    std::string address;
    // None and zero differ: none sets no limit, while zero must fail at once, although libcurl
    // itself reads a zero timeout as no limit.
    std::optional<std::chrono::milliseconds> timeout;
    std::string text;
  } cases[] = {
      {refused, std::nullopt, "error sending request for url (" + refused + ")"},
      {origin + "/loop0", std::nullopt, "error following redirect for url (" + origin + "/loop0)"},
      {origin + "/to-ftp", std::nullopt, "error following redirect for url (" + origin + "/to-ftp)"},
      {origin + "/slow-head", std::chrono::milliseconds(300),
       "error sending request for url (" + origin + "/slow-head)"},
      {origin + "/slow-body", std::chrono::milliseconds(300),
       "request or response body error for url (" + origin + "/slow-body)"},
      {origin + "/slow-head", std::chrono::milliseconds(0),
       "error sending request for url (" + origin + "/slow-head)"},
      {"file:///etc/hostname", std::nullopt, "builder error for url (file:///etc/hostname)"},
  };
  // The expected texts name the address first asked for, /loop0 for instance, not the hop where
  // following stopped. The file: case passes create() and fails only when the request is made.
  for (const Case& c : cases) {
    HttpClientOptions options;
    options.timeout = c.timeout;
    auto response = get(client(options), url(c.address), {});
    ASSERT_FALSE(response.ok()) << c.address;
    EXPECT_EQ(response.error(), c.text) << c.address;
  }
}

TEST(HttpClient, RefusesAServerItsRootsDoNotVouchFor) {
  auto updates = server({{{"path", "/hello"}, {"body", "hi"}}});
  ASSERT_TRUE(updates);
  // Copied into a string, because the setenv() below may invalidate the pointer that getenv()
  // returned.
  std::string test_ca = std::getenv("SSL_CERT_FILE");
  // The system's roots, which do not hold the test CA.
  ::setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
  // The client is made and its request finished while the other roots are in force. The variable
  // is restored before the assertions, so a failing one cannot leave it changed for later tests.
  auto response = get(client(), url(updates->origin() + "/hello"), {});
  ::setenv("SSL_CERT_FILE", test_ca.c_str(), 1);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "error sending request for url (" + updates->origin() + "/hello)");
}

TEST(HttpClient, TrustsTheCertificateFolderNamedBySslCertDir) {
  auto updates = server({{{"path", "/hello"}, {"body", "hi"}}});
  ASSERT_TRUE(updates);
  std::string test_ca = std::getenv("SSL_CERT_FILE");
  // A folder in OpenSSL's hashed layout holding only the test CA.
  std::string folder = ::testing::TempDir() + "zolvi-cert-dir";
  // Removing the folder first clears links left by an earlier run. OpenSSL finds a certificate in
  // a folder by a file name made from its subject's hash, so the copy alone would not be found
  // without the rehash. The steps are chained, so one that fails makes the whole command fail.
  std::string make = "rm -rf '" + folder + "' && mkdir -p '" + folder + "' && cp '" + test_ca + "' '" +
                     folder + "/test-ca.pem' && openssl rehash '" + folder + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  ::unsetenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_DIR", folder.c_str(), 1);
  // With SSL_CERT_FILE unset, the test CA can be found only through the folder.
  auto response = get(client(), url(updates->origin() + "/hello"), {});
  ::unsetenv("SSL_CERT_DIR");
  ::setenv("SSL_CERT_FILE", test_ca.c_str(), 1);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "hi");
}

TEST(HttpClient, AProxyThatCannotServeIsABuilderError) {
  for (const char* proxy : {"ftp://127.0.0.1:21", "mailto:proxy@example.com", "file:///tmp/proxy"}) {
    HttpClientOptions options;
    options.proxy = url(proxy);
    // No request is made, so the error carries no address.
    auto made = HttpClient::create(options);
    ASSERT_FALSE(made.ok()) << proxy;
    EXPECT_EQ(made.error(), "builder error") << proxy;
  }
}

TEST(HttpClient, SendsEveryRequestThroughTheChosenProxy) {
  auto updates = server({{{"path", "/via-proxy"}, {"body", "tunnelled"}}}, UpdateServer::Proxy::kConnect);
  ASSERT_TRUE(updates);
  HttpClientOptions options;
  options.proxy = url(updates->proxy_origin());
  auto response = get(client(options), url(updates->origin() + "/via-proxy"), {});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "tunnelled");
  // The server records two things in order: the CONNECT naming host and port, then the request
  // sent inside the tunnel, which carries only the path.
  auto tunnel = updates->next_request();
  ASSERT_TRUE(tunnel);
  EXPECT_EQ((*tunnel)["connect"], "127.0.0.1:" + std::to_string(updates->port()));
  auto request = updates->next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["url"], "/via-proxy");

  // A proxy that refuses connections fails the request.
  RefusingPort refusing;
  // The first client was given a copy of the options, so they can be changed and used again.
  options.proxy = url("http://127.0.0.1:" + std::to_string(refusing.port()));
  // The server itself is still running, so a failure here also shows that the client does not fall
  // back to a direct connection. The error names the server's address, not the proxy's.
  auto refused = get(client(options), url(updates->origin() + "/via-proxy"), {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "error sending request for url (" + updates->origin() + "/via-proxy)");
}

}  // namespace
}  // namespace zolvi::updater

namespace zolvi::updater {
namespace {

// The URL parser leaves a scheme's default port out of the address, and
// libcurl's own default for any proxy is 1080: an http proxy named without a
// port must still be reached on 80.
TEST(HttpClient, AnHttpProxyWithoutAPortIsReachedOnPort80) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Binding to port 80 usually needs privileges, hence the skip below when it cannot be had.
  address.sin_port = htons(80);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    ::close(listener);
    GTEST_SKIP() << "cannot listen on 127.0.0.1:80 here (not root, or taken): " << std::strerror(errno);
  }
  HttpClientOptions options;
  options.proxy = url("http://127.0.0.1");
  bridge::testing::TestTasks tasks;
  TransferLoop transfers(tasks.schedule());
  // Shared with the callback, so the promise outlives this scope if the callback runs late. A
  // promise cannot be copied, but the shared pointer can, as a std::function needs.
  auto ended = std::make_shared<std::promise<bool>>();
  transfers.start(client(options), url("https://127.0.0.1:1/"), {}, {},
                  [ended](Result<HttpResponseHead> head) { ended->set_value(head.ok()); });
  pollfd ready{listener, POLLIN, 0};
  // A listening socket becomes readable when a connection is waiting. poll() returns 1 for that, 0
  // when the 20 seconds run out and -1 on an error.
  const bool reached = ::poll(&ready, 1, 20000) == 1;
  if (reached) ::close(::accept(listener, nullptr, nullptr));  // and the request fails
  ::close(listener);
  EXPECT_TRUE(reached) << "no connection came to port 80";
  // Waits for the request to end while the loop still exists. Whether it succeeded is not checked;
  // only the connection to port 80 and the ending matter.
  EXPECT_EQ(ended->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace zolvi::updater
