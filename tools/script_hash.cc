#include "tools/script_hash.h"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "base/base64.h"

namespace zolvi::tools {

std::string normalize_line_ends(std::string_view script) {
  std::string out;
  out.reserve(script.size());
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '\r') {
      out += script[i];
      continue;
    }
    out += '\n';
    if (i + 1 < script.size() && script[i + 1] == '\n') ++i;
  }
  return out;
}

std::string script_hash_expression(std::string_view script) {
  const std::string normalized = normalize_line_ends(script);
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(normalized.data()),
                     normalized.size());
  return "'sha256-" + base64::encode(digest) + "'";
}

}  // namespace zolvi::tools
