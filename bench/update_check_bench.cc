// Time of one whole update check against the loopback update server (options,
// checker, HTTPS request, JSON, release reading, platform resolution, handle
// and answer) next to a bare libcurl GET of the same reply with the same
// TLS settings, measured in the same run. Each round makes one of each, in
// alternating order, each on a fresh connection as the check does; figures
// are the median and the mean over the rounds.
//
//   build/bench/update_check_bench [rounds]
//
// Needs node and openssl (the test CA is made on first use).

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "bridge/resource_table.h"
#include "platform/executable_path.h"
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
                                            updater::testing::UpdateServer::Proxy::kNone, 2 * rounds + 10);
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

  bridge::ResourceTable table;
  // One transfer loop for every check, as the page's check operations share one.
  updater::TransferLoop transfers;
  std::vector<double> check_ms;
  std::vector<double> bare_ms;
  std::size_t bytes = 0;
  auto time_check = [&] {
    auto start = Clock::now();
    auto answer = updater::check_for_update(app, nlohmann::json::object(), table, transfers);
    check_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!answer || answer->is_null()) {
      std::fprintf(stderr, "check failed: %s\n", answer ? "no update" : answer.error().c_str());
      std::exit(1);
    }
    (void)table.close((*answer)["rid"].get<bridge::ResourceId>());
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
  time_bare();
  check_ms.clear();
  bare_ms.clear();
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      time_check();
      time_bare();
    } else {
      time_bare();
      time_check();
    }
  }

  std::printf("reply: %zu bytes over HTTPS on 127.0.0.1, %d rounds, fresh connection each time\n", bytes,
              rounds);
  std::printf("%-22s %10s %10s\n", "", "median ms", "mean ms");
  std::printf("%-22s %10.3f %10.3f\n", "whole check", median(check_ms), mean(check_ms));
  std::printf("%-22s %10.3f %10.3f\n", "bare libcurl GET", median(bare_ms), mean(bare_ms));
  std::printf("%-22s %10.3f %10.3f   (goal: <= 1.2)\n", "ratio", median(check_ms) / median(bare_ms),
              mean(check_ms) / mean(bare_ms));
  return 0;
}
