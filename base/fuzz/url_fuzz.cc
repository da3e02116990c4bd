// Parses arbitrary bytes as a URL, alone and against a base, and checks that a
// parsed URL's serialisation parses again to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const zolvi::Url kBase = zolvi::Url::parse("https://user:pw@example.com:8443/a/b/c?q#f").value();
  static const zolvi::Url kFileBase = zolvi::Url::parse("file:///C:/dir/file").value();
  for (const zolvi::Url* base : {static_cast<const zolvi::Url*>(nullptr), &kBase, &kFileBase}) {
    auto url = zolvi::Url::parse(input, base);
    if (!url) continue;
    auto again = zolvi::Url::parse(url->href());
    if (!again || again->href() != url->href()) std::abort();
  }
  return 0;
}
