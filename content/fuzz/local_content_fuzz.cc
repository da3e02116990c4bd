// libFuzzer target: any request address, of any length or content, gets an
// answer, and the handler never reads outside the table's bytes. The
// compiled-in table has a start page, so every answer is one of its files with
// status 200.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "content/asset_key.h"
#include "content/asset_table.h"
#include "content/local_content.h"

namespace {

struct Fixture {
  zolvi::content::AssetTable table = zolvi::content::make_compiled_asset_table();
  zolvi::content::LocalContentHandler handler{table, "http://zolvi.localhost"};
  std::vector<std::string> bodies;

  Fixture() {
    for (const zolvi::content::AssetEntry& entry : table.entries()) bodies.push_back(*table.get(entry.key));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture;
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const zolvi::HttpReply response = fixture.handler.answer(url);

  // Every answer is one of the table's files, served with the origin and a
  // type, and never with a content-security policy.
  if (response.status != 200) std::abort();
  if (response.headers.size() != 2 || response.headers[0].name != "Access-Control-Allow-Origin" ||
      response.headers[0].value != "http://zolvi.localhost" || response.headers[1].name != "Content-Type" ||
      response.headers[1].value.empty()) {
    std::abort();
  }
  bool known = false;
  for (const std::string& body : fixture.bodies) known = known || body == response.body;
  if (!known) std::abort();

  // The steps on their own, on the same input.
  const std::string key = zolvi::content::asset_key(url);
  if (key.empty() || key[0] != '/' || key.find("//") != std::string::npos) std::abort();
  const std::string repaired = zolvi::repair_utf8(std::string(url));
  if (zolvi::repair_utf8(repaired) != repaired) std::abort();
  return 0;
}
