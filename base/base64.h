// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zolvi::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);

// Strict decoding: canonical padding is required and the unused bits of the
// last symbol must be zero. Failures read "Invalid symbol B, offset N.",
// "Invalid input length: N", "Invalid last symbol B, offset N." or
// "Invalid padding".
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace zolvi::base64
