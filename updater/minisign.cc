#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/strings.h"

namespace zolvi::updater {
namespace {

// Both binary lines start with a two-byte algorithm tag and the signer's key
// id; the Ed25519 key or signature follows.
constexpr std::size_t kTagSize = 2;
constexpr std::size_t kKeyIdOffset = kTagSize;
constexpr std::size_t kBodyOffset = kKeyIdOffset + kMinisignKeyIdSize;
constexpr std::size_t kPublicKeyBlobSize = kBodyOffset + kEd25519PublicKeySize;
constexpr std::size_t kSignatureBlobSize = kBodyOffset + kEd25519SignatureSize;
constexpr std::size_t kGlobalSignatureSize = kEd25519SignatureSize;
constexpr std::size_t kPrehashSize = kMinisignDigestSize;
static_assert(kPublicKeyBlobSize == 42 && kSignatureBlobSize == 74);
static_assert(kEd25519PublicKeySize == crypto_sign_PUBLICKEYBYTES);
static_assert(kEd25519SignatureSize == crypto_sign_BYTES);
static_assert(kPrehashSize >= crypto_generichash_BYTES_MIN && kPrehashSize <= crypto_generichash_BYTES_MAX);

// Zero-based line numbers. Line 0 of either file is the untrusted comment,
// which nothing reads.
constexpr std::size_t kPublicKeyLine = 1;
constexpr std::size_t kPublicKeyLineCount = 2;
constexpr std::size_t kSignatureLine = 1;
constexpr std::size_t kTrustedCommentLine = 2;
constexpr std::size_t kGlobalSignatureLine = 3;
constexpr std::size_t kSignatureLineCount = 4;

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
static_assert(kTrustedCommentPrefix.size() == 17);

constexpr char kLegacyTag[kTagSize] = {'E', 'd'};
constexpr char kPrehashedTag[kTagSize] = {'E', 'D'};

constexpr std::string_view kNotMinisignSignatureHint =
    "The signature must be the contents of the `.sig` file produced by the release packager, as a string.";
constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
constexpr std::string_view kVerificationFailed = "The signature verification failed";

Error fail(std::string_view text) { return make_error(std::string(text)); }

// The outer layer: Base64 of a text file. The decoder's own texts pass through.
Result<std::string> decode_file_text(std::string_view base64_text) {
  auto bytes = base64::decode(base64_text);
  if (!bytes) return bytes.take_error();
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) {
    return make_error("The signature " + std::string(base64_text) +
                      " could not be decoded, please check if it is a valid base64 string. " +
                      std::string(kNotMinisignSignatureHint));
  }
  return text;
}

// The first `count` lines of `text`, split at LF with one CR dropped from the
// end of each, so files written on Windows read the same. A final LF does not
// start another line. Fewer lines come back when the text has fewer.
std::vector<std::string_view> first_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < count) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// One Base64 line that must hold exactly `size` bytes.
std::optional<std::vector<std::uint8_t>> decode_blob(std::string_view line, std::size_t size) {
  auto bytes = base64::decode(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(bytes).value();
}

bool has_tag(const std::vector<std::uint8_t>& blob, const char (&tag)[kTagSize]) {
  return blob[0] == static_cast<std::uint8_t>(tag[0]) && blob[1] == static_cast<std::uint8_t>(tag[1]);
}

template <std::size_t N>
void copy_out(const std::vector<std::uint8_t>& blob, std::size_t offset, std::array<std::uint8_t, N>& out) {
  std::copy_n(blob.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

// sodium_init() picks the fastest implementations for this CPU; libsodium
// makes concurrent first calls safe, the static makes later ones free.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<MinisignPublicKey> read_public_key(std::string_view base64_text) {
  auto text = decode_file_text(base64_text);
  if (!text) return text.take_error();
  const auto lines = first_lines(*text, kPublicKeyLineCount);
  if (lines.size() < kPublicKeyLineCount) return fail(kInvalidEncoding);
  const auto blob = decode_blob(lines[kPublicKeyLine], kPublicKeyBlobSize);
  if (!blob) return fail(kInvalidEncoding);
  // Keys carry "Ed" by convention; "ED" names the same kind of key.
  if (!has_tag(*blob, kLegacyTag) && !has_tag(*blob, kPrehashedTag)) return fail(kUnsupportedAlgorithm);

  MinisignPublicKey key;
  copy_out(*blob, kKeyIdOffset, key.key_id);
  copy_out(*blob, kBodyOffset, key.key);
  return key;
}

Result<MinisignSignature> read_signature(std::string_view base64_text) {
  auto text = decode_file_text(base64_text);
  if (!text) return text.take_error();
  const auto lines = first_lines(*text, kSignatureLineCount);
  if (lines.size() < kSignatureLineCount) return fail(kInvalidEncoding);
  const auto blob = decode_blob(lines[kSignatureLine], kSignatureBlobSize);
  if (!blob) return fail(kInvalidEncoding);
  const std::string_view comment_line = lines[kTrustedCommentLine];
  if (!comment_line.starts_with(kTrustedCommentPrefix)) return fail(kInvalidEncoding);
  const auto global = decode_blob(lines[kGlobalSignatureLine], kGlobalSignatureSize);
  if (!global) return fail(kInvalidEncoding);

  MinisignSignature signature;
  if (has_tag(*blob, kLegacyTag)) {
    signature.algorithm = MinisignAlgorithm::kLegacy;
  } else if (has_tag(*blob, kPrehashedTag)) {
    signature.algorithm = MinisignAlgorithm::kPrehashed;
  } else {
    return fail(kUnsupportedAlgorithm);
  }
  copy_out(*blob, kKeyIdOffset, signature.key_id);
  copy_out(*blob, kBodyOffset, signature.signature);
  signature.trusted_comment = std::string(comment_line.substr(kTrustedCommentPrefix.size()));
  copy_out(*global, 0, signature.global_signature);
  return signature;
}

MinisignHasher::MinisignHasher() {
  static_assert(sizeof(crypto_generichash_state) <= sizeof(state_));
  static_assert(alignof(crypto_generichash_state) <= 64);
  // Picks the fastest BLAKE2b the processor allows; a failure shows later,
  // in the signature check.
  sodium_ready();
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                          kPrehashSize);
}

void MinisignHasher::update(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()), data.data(),
                            data.size());
}

MinisignDigest MinisignHasher::final() {
  MinisignDigest digest{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()), digest.data(),
                           digest.size());
  return digest;
}

Result<std::string> verify_signature(std::span<const std::uint8_t> data, std::string_view signature_base64,
                                     std::string_view public_key_base64,
                                     const MinisignDigest* digest_of_data) {
  auto key = read_public_key(public_key_base64);
  if (!key) return key.take_error();
  auto signature = read_signature(signature_base64);
  if (!signature) return signature.take_error();
  if (signature->key_id != key->key_id) return fail(kDifferentKey);

  // Should libsodium ever fail to start, the release is refused rather than
  // trusted unchecked.
  if (!sodium_ready()) return fail(kVerificationFailed);

  // An empty span may carry a null pointer; libsodium is handed a real one.
  static constexpr std::uint8_t kNoBytes[1] = {0};
  const std::uint8_t* bytes = data.empty() ? kNoBytes : data.data();

  bool signed_ok = false;
  if (signature->algorithm == MinisignAlgorithm::kLegacy) {
    signed_ok =
        crypto_sign_verify_detached(signature->signature.data(), bytes, data.size(), key->key.data()) == 0;
  } else {
    // Only the digest is signed: one pass over the release, unless the
    // caller took it on the way in.
    MinisignDigest digest{};
    if (digest_of_data) {
      digest = *digest_of_data;
    } else {
      MinisignHasher hasher;
      hasher.update(data);
      digest = hasher.final();
    }
    signed_ok = crypto_sign_verify_detached(signature->signature.data(), digest.data(), digest.size(),
                                            key->key.data()) == 0;
  }
  if (!signed_ok) return fail(kVerificationFailed);

  // The global signature binds the trusted comment to this signature.
  const std::string& comment = signature->trusted_comment;
  std::vector<std::uint8_t> global_message(kEd25519SignatureSize + comment.size());
  std::copy(signature->signature.begin(), signature->signature.end(), global_message.begin());
  std::copy(comment.begin(), comment.end(), global_message.begin() + kEd25519SignatureSize);
  if (crypto_sign_verify_detached(signature->global_signature.data(), global_message.data(),
                                  global_message.size(), key->key.data()) != 0) {
    return fail(kVerificationFailed);
  }
  return std::move(signature->trusted_comment);
}

}  // namespace zolvi::updater
