// A whole release download through the updater's "download" operation (the
// bridge call, the HTTPS transfer from the loopback update server, one
// progress message per network chunk written out as the host writes it, the
// package held in memory, the minisign check) next to the same transfer by the
// curl tool to /dev/null plus `minisign -V` of the same file, in the same run.
// Each side runs as a process of its own, in alternating order; figures are
// medians over the rounds. The client's peak resident memory is its process's
// high-water mark, next to the package size. For comparison, the same
// download without the bridge and the page channel (the operation's transfer
// and signature check alone) shows what the progress messages cost.
//
//   build/bench/update_download_bench [package MiB = 256] [rounds = 3]
//
// Needs node, curl, minisign and openssl (the test CA is made on first use).
// Goals: time at most 1.1 times the pair, processor time at most 1.3 times
// the pair's; peak memory at most the package plus 32 MiB.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "bench/bench_bridge.h"
#include "bridge/testing/test_loop.h"
#include "bridge/testing/test_tasks.h"
#include "updater/testing/minisign_tool.h"
#include "updater/testing/run_to_end.h"
#include "updater/testing/update_server.h"
#include "updater/transfer_loop.h"
#include "updater/updater_plugin.h"

extern char** environ;

namespace {

using namespace zolvi;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The client's side, in a process of its own: one "download" call, answered
// when the package is held and verified. Prints the messages it delivered.
// The download alone, without the bridge: no progress messages.
int run_download_only(const std::string& address, const std::string& signature, const std::string& pubkey) {
  auto url = Url::parse(address);
  if (!url) return 1;
  updater::ReleaseHandle release{.download_url = *url};
  release.version = "0.3.0";
  release.signature = signature;
  release.config.pubkey = pubkey;
  bridge::testing::TestTasks tasks;
  updater::TransferLoop transfers(tasks.schedule());
  auto bytes = updater::testing::download_to_end(transfers, release, {}, {});
  if (!bytes) std::fprintf(stderr, "download failed: %s\n", bytes.error().c_str());
  std::printf("0 0 0\n");
  return bytes ? 0 : 1;
}

int run_client(const std::string& address, const std::string& signature, const std::string& pubkey) {
  // A main loop as the client has one.
  bridge::testing::TestLoop loop;
  auto bridge = std::make_unique<bench::BenchBridge>(loop);
  auto context = std::make_shared<updater::UpdaterContext>();
  context->background = bridge->tasks.schedule();
  if (!bridge->dispatcher->add(updater::updater_operation_set(std::move(context))).ok()) return 1;

  auto config = updater::read_updater_config({{"endpoints", nlohmann::json::array()}, {"pubkey", pubkey}});
  if (!config) return 1;
  auto url = Url::parse(address);
  if (!url) return 1;
  updater::ReleaseHandle release{.download_url = *url};
  release.version = "0.3.0";
  release.signature = signature;
  release.config = *config;
  const bridge::ResourceId rid = bridge->resources->for_webview("main")->add(
      std::make_shared<updater::ReleaseResource>(std::move(release)));

  bool done = false;
  bool resolved = false;
  std::size_t messages = 0;
  std::size_t written = 0;
  // Every message is written out as JSON text, as the host writes it to the
  // runtime.
  Clock::time_point finished;
  Clock::time_point answered;
  bridge::DeliverFn deliver = [&](const nlohmann::json& message) {
    if (message["json"].get<std::string>().find("Finished") != std::string::npos) finished = Clock::now();
    written += message.dump().size();
    ++messages;
    if (message["id"] == 1 || message["id"] == 2) {
      done = true;
      answered = Clock::now();
      resolved = message["id"] == 1;
      if (!resolved)
        std::fprintf(stderr, "download failed: %s\n", message["json"].get<std::string>().c_str());
    }
  };
  bridge->call("plugin:updater|download", {{"rid", rid}, {"onEvent", "__CHANNEL__:3"}}, 1, deliver);
  if (!loop.run_until([&done] { return done; })) std::fprintf(stderr, "no answer within a minute\n");
  // The signature check's task ends with the bridge.
  bridge.reset();
  // What the parent reports: the messages, their JSON text, and the time from
  // "Finished" to the answer (the signature check and the payload's storing).
  std::printf("%zu %zu %.6f\n", messages, written,
              std::chrono::duration<double>(answered - finished).count());
  return resolved ? 0 : 1;
}

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system
  double system_seconds = 0;
  double peak_mib = 0;
  bool ok = false;
  std::string output;
};

// Runs `argv` (found through PATH) to its end, with its standard output kept.
Run run(const std::vector<std::string>& argv, const fs::path& output) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  Run result;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    result.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    result.system_seconds = seconds(usage.ru_stime);
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.output = updater::testing::read_file(output);
  return result;
}

// A package of `size` bytes that no compressor or cache shortcut favours.
bool write_package(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::size_t written = 0; written < size;) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const std::size_t count = std::min(size - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count));
    written += count;
  }
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--client") return run_client(argv[2], argv[3], argv[4]);
  if (argc == 5 && std::string(argv[1]) == "--download-only")
    return run_download_only(argv[2], argv[3], argv[4]);

  const std::size_t mib = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 256;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::size_t size = mib << 20;

  // The package lives in a folder of its own, removed at the end.
  std::string pattern = (fs::temp_directory_path() / "zolvi-download-bench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  struct Scratch {
    fs::path path;
    ~Scratch() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } scratch{pattern};
  const fs::path package = scratch.path / "zolvi-0.3.0-setup.exe";
  if (!write_package(package, size)) {
    std::fprintf(stderr, "cannot write %s\n", package.c_str());
    return 1;
  }
  auto key = updater::testing::SigningKey::generate(scratch.path, "release");
  if (!key) {
    std::fprintf(stderr, "%s\n", key.error().c_str());
    return 1;
  }
  // Signed as scripts/release signs a release (the address is /pkg).
  auto signature =
      key->sign_file(package, updater::testing::SignatureKind::kPrehashed, "file:pkg version:0.3.0");
  if (!signature) {
    std::fprintf(stderr, "%s\n", signature.error().c_str());
    return 1;
  }
  auto server = updater::testing::UpdateServer::start(
      nlohmann::json::array({{{"path", "/pkg"}, {"file", package.string()}}}),
      updater::testing::UpdateServer::Proxy::kNone, 4 * rounds + 4);
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  const std::string address = (*server)->origin() + "/pkg";
  const char* ca = std::getenv("SSL_CERT_FILE");  // set by the server's start
  if (!ca) {
    std::fprintf(stderr, "SSL_CERT_FILE is not set\n");
    return 1;
  }

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::vector<std::string> client = {self, "--client", address, base64::encode(*signature),
                                           key->public_key_base64()};
  std::vector<std::string> download_only = client;
  download_only[1] = "--download-only";
  const std::vector<std::string> curl = {"curl", "-sS", "--fail", "-o", "/dev/null", "--cacert", ca, address};
  const std::vector<std::string> minisign = {
      "minisign", "-V", "-q", "-m", package.string(), "-p", (scratch.path / "release.pub").string()};
  const fs::path output = scratch.path / "output";

  struct Figures {
    std::vector<double> client, curl, minisign, ratio, client_cpu, pair_cpu, cpu_ratio, client_system,
        pair_system, peak_mib, after_finished, download_only_ratio;
  } figures;
  std::size_t messages = 0;
  std::size_t written = 0;
  bool failed = false;
  // One round: the client, and the pair right before or after it, so that
  // each ratio compares runs made under the same load.
  auto round = [&](bool client_first, bool counted) {
    Run client_run;
    Run fetched;
    Run verified;
    if (client_first) client_run = run(client, output);
    fetched = run(curl, output);
    verified = run(minisign, output);
    if (!client_first) client_run = run(client, output);
    Run alone = run(download_only, output);
    failed = failed || !client_run.ok || !fetched.ok || !verified.ok || !alone.ok;
    if (!counted) return;
    double after_finished = 0;
    std::sscanf(client_run.output.c_str(), "%zu %zu %lf", &messages, &written, &after_finished);
    figures.client.push_back(client_run.seconds);
    figures.download_only_ratio.push_back(alone.seconds / (fetched.seconds + verified.seconds));
    figures.curl.push_back(fetched.seconds);
    figures.minisign.push_back(verified.seconds);
    figures.ratio.push_back(client_run.seconds / (fetched.seconds + verified.seconds));
    figures.client_cpu.push_back(client_run.cpu_seconds);
    figures.pair_cpu.push_back(fetched.cpu_seconds + verified.cpu_seconds);
    figures.cpu_ratio.push_back(client_run.cpu_seconds / (fetched.cpu_seconds + verified.cpu_seconds));
    figures.client_system.push_back(client_run.system_seconds);
    figures.pair_system.push_back(fetched.system_seconds + verified.system_seconds);
    figures.peak_mib.push_back(client_run.peak_mib);
    figures.after_finished.push_back(after_finished);
  };
  // One round first, not counted: the file into the page cache, the server warm.
  round(true, false);
  for (int i = 0; i < rounds; ++i) round(i % 2 == 0, true);
  if (failed) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }

  std::printf("package: %zu MiB over HTTPS on 127.0.0.1, pre-hashed signature, %d rounds (medians)\n", mib,
              rounds);
  std::printf("%-42s %8.3f s  (%zu messages to the page, %.1f MiB of JSON)\n",
              "client: download + verification", median(figures.client), messages,
              static_cast<double>(written) / kMiB);
  std::printf("%-42s %8.3f s\n", "  of which after \"Finished\"", median(figures.after_finished));
  std::printf("%-42s %8.3f s\n", "curl -o /dev/null", median(figures.curl));
  std::printf("%-42s %8.3f s\n", "minisign -V", median(figures.minisign));
  std::printf("%-42s %8.3f    (goal: <= 1.1)\n", "time, client / (curl + minisign)", median(figures.ratio));
  std::printf("%-42s %8.3f\n", "  the same without the page channel", median(figures.download_only_ratio));
  std::printf("%-42s %8.3f s against %.3f s\n", "processor time, client against the pair",
              median(figures.client_cpu), median(figures.pair_cpu));
  std::printf("%-42s %8.3f s against %.3f s\n", "  of which in the kernel", median(figures.client_system),
              median(figures.pair_system));
  std::printf("%-42s %8.3f    (goal: <= 1.3)\n", "processor time, client / (curl + minisign)",
              median(figures.cpu_ratio));
  const double peak = median(figures.peak_mib);
  std::printf("%-42s %8.1f MiB = package + %.1f MiB    (goal: <= package + 32 MiB)\n",
              "client peak resident memory", peak, peak - static_cast<double>(mib));
  return 0;
}
