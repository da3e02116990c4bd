// Reads fuzzed signature files and verifies them against a real key and the
// file it signed. A reader failure must carry a known text and be what the
// verification reports; a verification that succeeds must have read exactly
// one of the two signatures minisign made, field for field.
#include <array>
#include <cstdint>
#include <cstdlib>

#include "updater/fuzz/minisign_fuzz_input.h"
#include "updater/minisign.h"

namespace {

using namespace zolvi::updater;

constexpr std::array<std::string_view, 2> kRealFiles = {fuzz::kPrehashedSignatureFile,
                                                        fuzz::kLegacySignatureFile};

bool same(const MinisignSignature& a, const MinisignSignature& b) {
  return a.algorithm == b.algorithm && a.key_id == b.key_id && a.signature == b.signature &&
         a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

struct Real {
  std::string key_base64;
  MinisignPublicKey key;
  std::vector<MinisignSignature> signatures;
};

const Real& real() {
  static const Real material = [] {
    Real r;
    r.key_base64 = zolvi::base64::encode(fuzz::kPublicKeyFile);
    auto key = read_public_key(r.key_base64);
    if (!key) std::abort();
    r.key = *key;
    for (std::string_view file : kRealFiles) {
      const std::string text = zolvi::base64::encode(file);
      auto signature = read_signature(text);
      if (!signature || !verify_signature(fuzz::signed_data(), text, r.key_base64)) std::abort();
      r.signatures.push_back(*signature);
    }
    return r;
  }();
  return material;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Real& r = real();
  const fuzz::FuzzText text = fuzz::text_for({data, size}, kRealFiles);
  auto signature = read_signature(text.base64);
  const auto status = verify_signature(fuzz::signed_data(), text.base64, r.key_base64);

  if (!signature) {
    fuzz::expect_reader_failure(signature.error(), text);
    if (status.ok() || status.error() != signature.error()) std::abort();
    return 0;
  }
  if (signature->key_id != r.key.key_id) {
    if (status.ok() ||
        status.error() != "The signature was created with a different key than the one provided") {
      std::abort();
    }
    return 0;
  }
  if (!status.ok()) {
    if (status.error() != "The signature verification failed") std::abort();
    return 0;
  }
  for (const auto& known : r.signatures) {
    if (same(*signature, known)) return 0;
  }
  std::abort();
}
