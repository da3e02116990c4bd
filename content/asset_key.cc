#include "content/asset_key.h"

#include "base/dot_segments.h"
#include "base/strings.h"

namespace zolvi::content {

std::string requested_path(std::string_view url, std::string_view origin) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  if (path.starts_with(origin)) path.remove_prefix(origin.size());
  if (path.ends_with('/')) path.remove_suffix(1);

  std::string decoded = repair_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  // Drop the leading character: one whole code point (the text is valid
  // UTF-8 now, so its lead byte tells the length), so that what is left
  // stays valid UTF-8 whatever came first.
  const auto lead = static_cast<unsigned char>(decoded[0]);
  decoded.erase(0, lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4);
  return decoded;
}

std::string asset_key(std::string_view path) { return remove_dot_segments(path, "/\\"); }

}  // namespace zolvi::content
