/*
 * Makes the random key with libsodium and compares offered keys against it.
 */
#include "bridge/invocation_key.h"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <iostream>

namespace zolvi::bridge {

InvocationKey InvocationKey::generate() {
  if (sodium_init() < 0) {
    std::cerr << "the system's random source is unusable; cannot make the invocation key\n";
    std::abort();
  }
  std::array<unsigned char, 32> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  // Two digits per byte and a terminating zero, 65 characters, of which 64 are kept.
  std::array<char, bytes.size() * 2 + 1> hex;
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return InvocationKey(std::string(hex.data(), bytes.size() * 2));
}

bool InvocationKey::matches(std::string_view candidate) const {
  // The comparison below reads the same length from both texts, so unequal lengths must end here.
  if (candidate.size() != text_.size()) return false;
  return sodium_memcmp(candidate.data(), text_.data(), text_.size()) == 0;
}

}  // namespace zolvi::bridge
