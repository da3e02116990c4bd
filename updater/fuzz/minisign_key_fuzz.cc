// Reads fuzzed public-key files and checks a real signature with each. A
// reader failure must carry a known text and be what the verification reports;
// a key that verifies the real signature must be the real key.
#include <array>
#include <cstdint>
#include <cstdlib>

#include "updater/fuzz/minisign_fuzz_input.h"
#include "updater/minisign.h"

namespace {

using namespace zolvi::updater;

constexpr std::array<std::string_view, 1> kRealFiles = {fuzz::kPublicKeyFile};

struct Real {
  MinisignPublicKey key;
  std::array<std::string, 2> signatures_base64;
};

const Real& real() {
  static const Real material = [] {
    Real r;
    auto key = read_public_key(zolvi::base64::encode(fuzz::kPublicKeyFile));
    if (!key) std::abort();
    r.key = *key;
    r.signatures_base64 = {zolvi::base64::encode(fuzz::kPrehashedSignatureFile),
                           zolvi::base64::encode(fuzz::kLegacySignatureFile)};
    return r;
  }();
  return material;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Real& r = real();
  const fuzz::FuzzText text = fuzz::text_for({data, size}, kRealFiles);
  auto key = read_public_key(text.base64);
  for (const auto& signature : r.signatures_base64) {
    const auto status = verify_signature(fuzz::signed_data(), signature, text.base64);
    if (!key) {
      if (status.ok() || status.error() != key.error()) std::abort();
      continue;
    }
    if (key->key_id != r.key.key_id) {
      if (status.ok() ||
          status.error() != "The signature was created with a different key than the one provided") {
        std::abort();
      }
      continue;
    }
    if (status.ok() ? key->key != r.key.key : status.error() != "The signature verification failed")
      std::abort();
  }
  if (!key) fuzz::expect_reader_failure(key.error(), text);
  return 0;
}
