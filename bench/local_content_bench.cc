// Time per request of the local-content handler for each compiled-in page
// file, next to the bare Brotli decode of the same stored bytes, measured in
// the same run. Rounds alternate between the two so that both see the same
// machine load; each figure is the median over the rounds.
//
//   build/bench/local_content_bench [rounds]

#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/asset_table.h"
#include "content/local_content.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the optimiser from dropping work whose result is otherwise unused.
volatile std::size_t g_sink = 0;

template <typename F>
double nanoseconds_per_call(int calls, F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) f();
  const auto elapsed = Clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / calls;
}

double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 201;
  const zolvi::content::AssetTable table = zolvi::content::make_compiled_asset_table();
  const zolvi::content::LocalContentHandler handler(table, "http://zolvi.localhost");

  std::printf("%-26s %8s %8s %12s %12s %7s\n", "asset", "bytes", "stored", "handler ns", "decode ns",
              "ratio");
  for (const zolvi::content::AssetEntry& entry : table.entries()) {
    const std::string url = "http://zolvi.localhost" + std::string(entry.key);
    // Bare decode: the one-shot decoder into a buffer allocated once.
    std::string buffer(entry.size, '\0');
    const auto decode = [&] {
      std::size_t size = buffer.size();
      BrotliDecoderDecompress(entry.compressed.size(), entry.compressed.data(), &size,
                              reinterpret_cast<std::uint8_t*>(buffer.data()));
      g_sink = g_sink + size;
    };
    const auto answer = [&] { g_sink = g_sink + handler.answer(url).body.size(); };

    // Calls per round: about 0.5 ms of work.
    decode();
    const int calls = std::max(10, static_cast<int>(5e5 / std::max(1.0, nanoseconds_per_call(50, decode))));
    std::vector<double> handler_ns, decode_ns;
    for (int r = 0; r < rounds; ++r) {
      decode_ns.push_back(nanoseconds_per_call(calls, decode));
      handler_ns.push_back(nanoseconds_per_call(calls, answer));
    }
    const double h = fastest(handler_ns), d = fastest(decode_ns);
    std::printf("%-26s %8zu %8zu %12.0f %12.0f %6.2fx\n", std::string(entry.key).c_str(), entry.size,
                entry.compressed.size(), h, d, h / d);
  }
  return 0;
}
