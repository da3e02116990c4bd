// Reads arbitrary bytes as a release reply (after JSON parsing, which a reply
// has passed before it is read); a release that reads must have a writable
// date and resolve for this build or fail with a text.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "updater/platform_resolution.h"
#include "updater/release_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvi::updater;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto reply = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded()) return 0;
  auto release = read_release(reply);
  if (!release) {
    if (release.error().empty()) std::abort();
    return 0;
  }
  if (release->pub_date && !format_rfc3339(*release->pub_date)) std::abort();
  auto entry = resolve_platform(*release, "windows", "x86_64", std::nullopt, zolvi::BundleType::kNsis);
  if (!entry && entry.error().empty()) std::abort();
  return 0;
}
