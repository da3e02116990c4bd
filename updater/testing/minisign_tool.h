// Test support: release signatures made the way the release pipeline makes
// them, by the minisign tool, at test time.
//
//   auto key = SigningKey::generate(scratch.path(), "release");
//   auto signature = key->sign(bytes, SignatureKind::kPrehashed);  // the .minisig text
//   config.pubkey = key->public_key_base64();
//
// For tests and benchmarks only; needs `minisign` on PATH.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zolvi::updater::testing {

enum class SignatureKind {
  kPrehashed,  // minisign's default: signed over the BLAKE2b-512 digest
  kLegacy,     // minisign -l: signed over the bytes themselves
};

class SigningKey {
 public:
  // A fresh key pair without a password, `name`.pub and `name`.key in
  // `folder` (minisign -G -W).
  static Result<SigningKey> generate(const std::filesystem::path& folder, const std::string& name);
  // An existing pair without a password, such as the test build's
  // keys/release.{pub,key}.
  static SigningKey existing(std::filesystem::path public_key, std::filesystem::path secret_key);

  // The public-key file as minisign wrote it, and its Base64 (the form of the
  // updater's pubkey setting).
  std::string public_key_file() const;
  std::string public_key_base64() const;

  // The signature file minisign writes for `data`; with a trusted comment of
  // its own when one is given. Works in the folder of the secret key.
  Result<std::string> sign(std::span<const std::uint8_t> data, SignatureKind kind,
                           std::string_view trusted_comment = {}) const;
  // Signs the file at `path` in place: the signature goes to `path`.minisig.
  Result<std::string> sign_file(const std::filesystem::path& path, SignatureKind kind,
                                std::string_view trusted_comment = {}) const;

 private:
  SigningKey(std::filesystem::path public_key, std::filesystem::path secret_key)
      : public_key_(std::move(public_key)), secret_key_(std::move(secret_key)) {}

  std::filesystem::path public_key_;
  std::filesystem::path secret_key_;
};

// The bytes of the file at `path`, or empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes `bytes` to `path`, replacing it; false when that fails.
bool write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace zolvi::updater::testing
