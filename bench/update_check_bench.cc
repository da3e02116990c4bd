// Time of one whole update check against the loopback update server, as the
// page makes it: the "check" call through the bridge's dispatcher (options,
// checker, HTTPS request on the updater's transfer loop, JSON, release
// reading, platform resolution, handle, and the answer's JSON text on the
// main loop); the same check without the bridge (UpdateChecker::check_on
// alone, no answer); and a bare libcurl GET of the same reply with the same
// TLS settings, measured in the same run. Each round makes one of each, in
// turns of order. Each kind of check keeps one transfer loop for all its
// rounds, as the page's checks share the operations' one, and with it
// libcurl's connection to the server; the bare GET makes a fresh handle and
// connection each time. Figures are the median and the mean over the rounds.
//
//   build/bench/update_check_bench [rounds]
//
// Needs node and openssl (the test CA is made on first use).

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_bridge.h"
#include "bridge/resource_table.h"
#include "bridge/testing/test_loop.h"
#include "platform/executable_path.h"
#include "updater/check_options.h"
#include "updater/testing/run_to_end.h"
#include "updater/testing/update_server.h"
#include "updater/updater_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double mean(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The bare GET: a fresh handle, the same headers and certificate roots.
bool bare_get(const std::string& url, std::string& body) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "zolvi-updater/0.2.0");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CAINFO, std::getenv("SSL_CERT_FILE"));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return code == CURLE_OK && status == 200;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zolvi;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

  // A realistic reply: a table of platforms and a page of notes.
  nlohmann::json platforms = nlohmann::json::object();
  for (const char* key : {"windows-x86_64-nsis", "windows-x86_64-msi", "windows-x86_64", "linux-x86_64"}) {
    platforms[key] = {{"url", std::string("https://downloads.example/zolvi-0.3.0-") + key},
                      {"signature", std::string(420, 'A')}};
  }
  nlohmann::json reply = {{"version", "0.3.0"},
                          {"notes", std::string(1500, 'n')},
                          {"pub_date", "2024-05-01T12:00:00Z"},
                          {"platforms", platforms}};
  auto server =
      updater::testing::UpdateServer::start(nlohmann::json::array({{{"path", "*"}, {"json", reply}}}),
                                            updater::testing::UpdateServer::Proxy::kNone, 3 * rounds + 10);
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  const std::string path = "/api/updates/{{target}}/{{arch}}/{{current_version}}";
  auto config = updater::read_updater_config({{"endpoints", {(*server)->origin() + path}}, {"pubkey", "x"}});
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 1;
  }
  updater::UpdaterContext app;
  app.config = std::move(*config);
  app.version = *Version::parse("0.2.0");
  app.name = "Zolvi";
  app.executable_path = platform::current_executable_path;
  const std::string url = (*server)->origin() + "/api/updates/windows/x86_64/0.2.0";

  // The main loop, and the page's check operation on it; every check's
  // request waits on the operations' one transfer loop.
  bridge::testing::TestLoop loop;
  bench::BenchBridge bridge(loop);
  app.background = bridge.tasks.schedule();
  if (!bridge.dispatcher->add(updater::updater_operation_set(std::make_shared<updater::UpdaterContext>(app)))
           .ok())
    return 1;
  auto table = bridge.resources->for_webview("main");
  std::uint64_t next_id = 1;
  std::vector<double> check_ms;
  std::vector<double> bare_ms;
  std::size_t bytes = 0;
  auto time_check = [&] {
    const std::uint64_t id = next_id;
    next_id += 2;
    std::optional<nlohmann::json> answer;
    auto start = Clock::now();
    bridge.call("plugin:updater|check", nlohmann::json::object(), id,
                [&answer](const nlohmann::json& message) { answer = message; });
    const bool answered = loop.run_until([&answer] { return answer.has_value(); });
    check_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    const nlohmann::json value =
        answered ? nlohmann::json::parse((*answer)["json"].get<std::string>()) : nlohmann::json("no answer");
    if (!answered || (*answer)["id"] != id || value.is_null()) {
      std::fprintf(stderr, "check failed: %s\n", value.is_null() ? "no update" : value.dump().c_str());
      std::exit(1);
    }
    (void)table->close(value["rid"].get<bridge::ResourceId>());
  };
  // The check alone, on a transfer loop of its own.
  updater::TransferLoop transfers(bridge.tasks.schedule());
  std::vector<double> alone_ms;
  auto time_alone = [&] {
    auto start = Clock::now();
    auto checker = updater::UpdateChecker::build(app, *updater::read_check_options(nlohmann::json::object()));
    if (!checker) {
      std::fprintf(stderr, "check failed: %s\n", checker.error().c_str());
      std::exit(1);
    }
    auto found = updater::testing::check_to_end(*checker, transfers);
    alone_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!found || !*found) {
      std::fprintf(stderr, "check failed: %s\n", found ? "no update" : found.error().c_str());
      std::exit(1);
    }
  };
  auto time_bare = [&] {
    std::string body;
    auto start = Clock::now();
    bool ok = bare_get(url, body);
    bare_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!ok) {
      std::fprintf(stderr, "bare GET failed\n");
      std::exit(1);
    }
    bytes = body.size();
  };
  // One of each to warm up the server and the libraries, not counted.
  time_check();
  time_alone();
  time_bare();
  check_ms.clear();
  alone_ms.clear();
  bare_ms.clear();
  const std::function<void()> steps[] = {time_check, time_alone, time_bare};
  for (int i = 0; i < rounds; ++i) {
    for (int step = 0; step < 3; ++step) steps[(i + step) % 3]();
  }

  std::printf("reply: %zu bytes over HTTPS on 127.0.0.1, %d rounds\n", bytes, rounds);
  std::printf("%-22s %10s %10s\n", "", "median ms", "mean ms");
  std::printf("%-22s %10.3f %10.3f\n", "whole check", median(check_ms), mean(check_ms));
  std::printf("%-22s %10.3f %10.3f\n", "  without the bridge", median(alone_ms), mean(alone_ms));
  std::printf("%-22s %10.3f %10.3f\n", "bare libcurl GET", median(bare_ms), mean(bare_ms));
  std::printf("%-22s %10.3f %10.3f   (goal: <= 1.2)\n", "ratio", median(check_ms) / median(bare_ms),
              mean(check_ms) / mean(bare_ms));
  return 0;
}
