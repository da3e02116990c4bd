// Minisign public keys and signatures, and the check that a downloaded release
// is signed by the updater's key. Both texts arrive as standard Base64 of the
// files minisign writes. Legacy ("Ed", signed over the bytes) and pre-hashed
// ("ED", signed over their BLAKE2b-512 digest) signatures are accepted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi::updater {

inline constexpr std::size_t kMinisignKeyIdSize = 8;
inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;
inline constexpr std::size_t kMinisignDigestSize = 64;  // BLAKE2b-512

// What a pre-hashed signature signs instead of the data.
using MinisignDigest = std::array<std::uint8_t, kMinisignDigestSize>;

// Takes the digest a pre-hashed signature signs, in steps: update() with
// the data in order, then final() once. One thread at a time.
class MinisignHasher {
 public:
  MinisignHasher();
  void update(std::span<const std::uint8_t> data);
  MinisignDigest final();

 private:
  // libsodium's BLAKE2b state, kept opaque here.
  alignas(64) std::array<unsigned char, 384> state_{};
};

// What the signature's Ed25519 signature covers.
enum class MinisignAlgorithm {
  kLegacy,     // "Ed": the data itself
  kPrehashed,  // "ED": the 64-byte BLAKE2b-512 digest of the data
};

struct MinisignPublicKey {
  std::array<std::uint8_t, kMinisignKeyIdSize> key_id{};
  std::array<std::uint8_t, kEd25519PublicKeySize> key{};
};

struct MinisignSignature {
  MinisignAlgorithm algorithm = MinisignAlgorithm::kPrehashed;
  std::array<std::uint8_t, kMinisignKeyIdSize> key_id{};
  std::array<std::uint8_t, kEd25519SignatureSize> signature{};
  // The trusted comment without its "trusted comment: " prefix; the global
  // signature covers `signature` followed by these bytes.
  std::string trusted_comment;
  std::array<std::uint8_t, kEd25519SignatureSize> global_signature{};
};

// Reads Base64 of a minisign public-key file. Fails with the Base64 decoder's
// text, the "could not be decoded" text when the file is not UTF-8,
// "Invalid encoding in minisign data", or the unsupported-algorithm text for a
// tag other than "Ed" or "ED". Pure; any thread.
Result<MinisignPublicKey> read_public_key(std::string_view base64_text);

// Reads Base64 of a minisign signature file, with the same failure texts as
// read_public_key; an encoding fault is reported before a tag other than "Ed"
// or "ED". Pure; any thread.
Result<MinisignSignature> read_signature(std::string_view base64_text);

// Checks that `signature_base64` is a signature by `public_key_base64` over
// `data`, and gives its trusted comment, which only now can be trusted: the
// global signature covers it. Reads the key, then the signature, then
// compares key ids ("The signature was created with a different key than the
// one provided") and checks both signatures ("The signature verification
// failed"); the first failure is the result. `data` is only read, never
// copied. `digest_of_data`, when given, is the MinisignHasher digest of
// exactly `data`, taken by the caller; a pre-hashed signature is then checked
// against it without reading `data` again. Any thread.
Result<std::string> verify_signature(std::span<const std::uint8_t> data, std::string_view signature_base64,
                                     std::string_view public_key_base64,
                                     const MinisignDigest* digest_of_data = nullptr);

}  // namespace zolvi::updater
