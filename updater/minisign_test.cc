/*
 * Checks verify_signature, read_public_key, read_signature and MinisignHasher against keys and
 * signatures made by the minisign tool, not against values built in the test. The fixture makes
 * two key pairs, about 1 MiB of data and three signatures once; the tests then alter copies of
 * them with small text helpers. Those helpers work on the plain minisign file text, so b64() wraps
 * the result just before the call, as the functions under test expect Base64 of a whole file. Most
 * results pass through describe(), which turns a Result into "success" or its error text, so that
 * tables can state the exact outcome.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "updater/testing/minisign_tool.h"
#include "updater/testing/scratch_folder.h"

namespace zolvi::updater {
namespace {

// The expected texts are spelled out again because those in minisign.cc sit in its unnamed
// namespace. A change of wording there has to be made here too.
constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kUnsupported = "This signature algorithm is not supported by this implementation";
constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
constexpr std::string_view kFailed = "The signature verification failed";

// The whole text for a key or signature whose Base64 decodes to bytes that
// are not UTF-8, with that Base64 text in it.
std::string not_utf8_text(std::string_view base64_text) {
  return "The signature " + std::string(base64_text) +
         " could not be decoded, please check if it is a valid base64 string. The signature must be the "
         "contents of the `.sig` file produced by the release packager, as a string.";
}

std::string b64(std::string_view text) { return base64::encode(text); }

// Puts a CR before each LF and adds nothing at the end, so a text without a final LF still ends
// without a line end.
std::string to_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The zero-based line `index` of a minisign file, without its line end.
std::string line_of(std::string_view file, std::size_t index) {
  // The braces matter: with parentheses this would declare a function named in, taking a string.
  std::istringstream in{std::string(file)};
  std::string line;
  // Reads index + 1 lines and keeps the last one read. Only LF ends a line here, so for a file
  // with CRLF the CR stays in the result.
  for (std::size_t i = 0; i <= index; ++i) std::getline(in, line);
  return line;
}

// `file` with its zero-based line `index` replaced by `line`.
std::string with_line(std::string_view file, std::size_t index, std::string_view line) {
  // Each line is written back with an LF, so the result ends in one even when `file` did not. An
  // index past the last line replaces nothing.
  std::istringstream in{std::string(file)};
  std::string out;
  std::string current;
  for (std::size_t i = 0; std::getline(in, current); ++i)
    out += (i == index ? std::string(line) : current) + "\n";
  return out;
}

// The first `count` lines of `file`.
std::string first_lines(std::string_view file, std::size_t count) {
  std::istringstream in{std::string(file)};
  std::string out;
  std::string current;
  // Stops early when the file has fewer lines, so the result may hold fewer than `count`.
  for (std::size_t i = 0; i < count && std::getline(in, current); ++i) out += current + "\n";
  return out;
}

std::vector<std::uint8_t> blob_of(std::string_view file, std::size_t index) {
  // Undoes only the inner Base64 of one line; `file` itself is plain text. A line that does not
  // decode marks the test as failed through EXPECT_TRUE, which does not end it, so an empty vector
  // is returned to carry on with.
  auto bytes = base64::decode(line_of(file, index));
  EXPECT_TRUE(bytes.ok()) << "line " << index << " of " << file;
  return bytes.ok() ? std::move(bytes).value() : std::vector<std::uint8_t>();
}

// `file` with line `index` decoded, changed by `edit` and encoded again, so
// the Base64 stays valid and only the bytes differ.
std::string with_blob(std::string_view file, std::size_t index,
                      const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  // `edit` may also change the length, since the line is encoded afresh from whatever bytes it
  // leaves.
  auto bytes = blob_of(file, index);
  edit(bytes);
  return with_line(file, index, base64::encode(bytes));
}

std::string repeat_byte(std::size_t count, char c) { return std::string(count, c); }

using testing::SignatureKind;

const char* name_of(SignatureKind kind) {
  return kind == SignatureKind::kPrehashed ? "pre-hashed" : "legacy";
}

// Two key pairs made by the minisign tool, a release-sized file and
// signatures of it, shared by the tests of this file and removed after them.
class Minisign : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, as making keys and signatures for every test
  // would repeat the same work. A failure here is only noted in setup_error_; SetUp() then reports
  // it in each test.
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<testing::ScratchFolder>();
    // Not a multiple of any block size, and every byte value occurs.
    data_.resize((1 << 20) + 3);
    // A fixed seed gives the same data on every run. The byte comes from bits 16 to 23 because the
    // low bits of such a generator repeat quickly: the lowest eight have a period of 256, whereas
    // bits 16 to 23 repeat only after 2^24 steps, more than the 1,048,579 bytes needed. The
    // unsigned arithmetic wraps by definition.
    std::uint32_t state = 12345;
    for (auto& byte : data_) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<std::uint8_t>(state >> 16);
    }
    auto a = testing::SigningKey::generate(scratch_->path(), "a");
    auto b = testing::SigningKey::generate(scratch_->path(), "b");
    // When both keys fail, the error of the first is kept. The early return leaves the key and
    // signature texts empty, which no test gets to use because SetUp() stops it first.
    if (!a.ok() || !b.ok()) {
      setup_error_ = !a.ok() ? a.error() : b.error();
      return;
    }
    // Kept because some tests sign more data with this key later; the second key signs only once,
    // below.
    signer_a_ = *a;
    key_a_ = a->public_key_file();
    key_b_ = b->public_key_file();
    // The comment ends in a two-byte UTF-8 character, so the tests also show that text beyond
    // ASCII passes the UTF-8 check and comes back byte for byte.
    prehashed_ = sign(*a, data_, SignatureKind::kPrehashed, "release 0.3.0 \xC3\xBC");
    legacy_ = sign(*a, data_, SignatureKind::kLegacy, "release 0.3.0 \xC3\xBC");
    other_key_prehashed_ = sign(*b, data_, SignatureKind::kPrehashed, "release 0.3.0");
  }

  // Ends the scratch folder's life with the suite; the other shared values stay until the program
  // exits.
  static void TearDownTestSuite() { scratch_.reset(); }

  // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs on half-made
  // fixtures.
  void SetUp() override { ASSERT_TRUE(setup_error_.empty()) << setup_error_; }

  // The signature file minisign writes for `data` with `key`; empty, with the
  // reason kept for the tests, when minisign fails.
  static std::string sign(const testing::SigningKey& key, std::span<const std::uint8_t> data,
                          SignatureKind kind, const std::string& trusted_comment) {
    // Also called from a test body, after SetUp() has already looked at setup_error_. Such a
    // caller must check for an empty result itself, and an error noted then fails the later tests
    // of the suite as well.
    auto signature = key.sign(data, kind, trusted_comment);
    if (signature.ok()) return std::move(signature).value();
    setup_error_ = signature.error();
    return {};
  }

  // Static because GoogleTest builds a new fixture object for each test. The tests treat these
  // values as read-only and change copies, so their order does not matter.
  static inline std::unique_ptr<testing::ScratchFolder> scratch_;
  static inline std::string setup_error_;
  static inline std::optional<testing::SigningKey> signer_a_;
  static inline std::vector<std::uint8_t> data_;
  static inline std::string key_a_;
  static inline std::string key_b_;
  static inline std::string prehashed_;
  static inline std::string legacy_;
  static inline std::string other_key_prehashed_;
};

// Gives any Result<T> as text, whatever T is. Success values are dropped, so a test that cares
// about the returned comment or fields must look at the Result itself.
template <typename T>
std::string describe(const Result<T>& outcome) {
  return outcome.ok() ? "success" : outcome.error();
}

// What the trusted comment of a verified signature gives: the comment as it
// was signed, blanks and all, and nothing from a signature that fails.
TEST_F(Minisign, AVerifiedSignatureGivesItsTrustedComment) {
  for (const auto* file : {&prehashed_, &legacy_}) {
    auto comment = verify_signature(data_, b64(*file), b64(key_a_));
    ASSERT_TRUE(comment.ok()) << comment.error();
    EXPECT_EQ(*comment, "release 0.3.0 \xC3\xBC");
  }
  // Signed without a trusted comment of our own, so minisign writes its default. That one contains
  // tabs, which must come through unchanged.
  auto defaulted = signer_a_->sign(data_, SignatureKind::kPrehashed);
  ASSERT_TRUE(defaulted.ok()) << defaulted.error();
  auto comment = verify_signature(data_, b64(*defaulted), b64(key_a_));
  ASSERT_TRUE(comment.ok()) << comment.error();
  // minisign's own: "timestamp:<seconds>\tfile:<name>\thashed".
  EXPECT_TRUE(comment->starts_with("timestamp:")) << *comment;
  EXPECT_NE(comment->find("\tfile:"), std::string::npos) << *comment;
}

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheSameFile) {
  // The cases refer to the fixture's strings instead of copying them, which is sound because those
  // outlive the test.
  struct {
    const std::string& signature;
    MinisignAlgorithm algorithm;
    const char* name;
  } cases[] = {
      {prehashed_, MinisignAlgorithm::kPrehashed, "pre-hashed"},
      {legacy_, MinisignAlgorithm::kLegacy, "legacy"},
  };
  for (const auto& c : cases) {
    // Reading the signature separately shows which algorithm its tag selected; the verification
    // result alone does not name it.
    auto read = read_signature(b64(c.signature));
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
    EXPECT_EQ(read->algorithm, c.algorithm) << c.name;
    EXPECT_EQ(describe(verify_signature(data_, b64(c.signature), b64(key_a_))), "success") << c.name;
  }
}

// A digest the caller took on the way in stands for the data only under a
// pre-hashed signature, and only when it is the digest of that data.
TEST_F(Minisign, ADigestTakenOnTheWayInIsCheckedLikeTheData) {
  MinisignHasher in_steps;
  const std::span<const std::uint8_t> data(data_);
  // The cut at 1000 is not on a BLAKE2b block boundary: 1000 is 7 blocks of 128 bytes and 104
  // more. The hasher therefore has to carry a partly filled block from one update() to the next.
  in_steps.update(data.first(1000));
  in_steps.update(data.subspan(1000));
  const MinisignDigest digest = in_steps.final();
  MinisignDigest changed = digest;
  // One flipped bit in the last of the 64 bytes, so a comparison or copy that stopped short would
  // show.
  changed[63] ^= 1;
  // The legacy case gets the wrong digest on purpose: it can succeed only if the digest is ignored
  // and the data is read. In the last case the digest is right, but key ids are compared before
  // any digest is used, so the key text is the result.
  struct {
    const std::string& signature;
    const MinisignDigest* digest;
    const char* expected;
    const char* name;
  } cases[] = {
      {prehashed_, &digest, "success", "the data's digest"},
      {prehashed_, &changed, "The signature verification failed", "another digest"},
      {legacy_, &changed, "success", "a legacy signature reads the data itself"},
      {other_key_prehashed_, &digest, "The signature was created with a different key than the one provided",
       "another key"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(verify_signature(data_, b64(c.signature), b64(key_a_), c.digest)), c.expected)
        << c.name;
  }
}

TEST_F(Minisign, ReadsTheFieldsMinisignWrote) {
  auto key = read_public_key(b64(key_a_));
  ASSERT_TRUE(key.ok()) << key.error();
  // The comment names the key id as a little-endian 64-bit number, in hex
  // without leading zeros.
  char hex[17];
  std::uint64_t id = 0;
  // Byte i lands at bits 8i and up, so key id bytes 34 12 followed by six zeros give 0x1234,
  // printed as "1234". The buffer holds the 16 digits a 64-bit value can need and the closing NUL.
  for (std::size_t i = 0; i < key->key_id.size(); ++i) id |= std::uint64_t{key->key_id[i]} << (8 * i);
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(id));
  EXPECT_EQ(line_of(key_a_, 0), std::string("untrusted comment: minisign public key ") + hex);

  for (const auto* file : {&prehashed_, &legacy_}) {
    auto signature = read_signature(b64(*file));
    ASSERT_TRUE(signature.ok()) << signature.error();
    // Equal ids are what lets verify_signature go past its different-key check for this pair.
    EXPECT_EQ(signature->key_id, key->key_id) << *file;
    EXPECT_EQ(signature->trusted_comment, "release 0.3.0 \xC3\xBC") << *file;
  }
}

TEST_F(Minisign, AcceptsOtherLineEndsAndLayouts) {
  // Each case must verify although the file text differs from what minisign wrote. Cutting two
  // characters removes a CRLF, cutting one an LF. An emptied first line still counts as a line, so
  // the key or signature stays at index 1, and the extra "more" line is never reached because
  // reading stops after 2 or 4 lines.
  struct {
    const char* name;
    std::string key;
    std::string signature;
  } cases[] = {
      {"key with CRLF", to_crlf(key_a_), prehashed_},
      {"signature with CRLF", key_a_, to_crlf(prehashed_)},
      {"legacy signature with CRLF", to_crlf(key_a_), to_crlf(legacy_)},
      {"both with CRLF and no final line end", to_crlf(key_a_).substr(0, to_crlf(key_a_).size() - 2),
       to_crlf(prehashed_).substr(0, to_crlf(prehashed_).size() - 2)},
      {"no final line feed", key_a_.substr(0, key_a_.size() - 1),
       prehashed_.substr(0, prehashed_.size() - 1)},
      {"empty untrusted comments", with_line(key_a_, 0, ""), with_line(prehashed_, 0, "")},
      {"lines after the last one read", key_a_ + "more\n", legacy_ + "more\n"},
      {"key tagged ED", with_blob(key_a_, 1, [](auto& b) { b[1] = 'D'; }), prehashed_},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(verify_signature(data_, b64(c.signature), b64(c.key))), "success") << c.name;
  }
  // The CR must be gone from the comment itself. The global signature covers the comment without
  // it, so a CR left in place would also make verification fail.
  auto crlf = read_signature(b64(to_crlf(prehashed_)));
  ASSERT_TRUE(crlf.ok()) << crlf.error();
  EXPECT_EQ(crlf->trusted_comment, "release 0.3.0 \xC3\xBC");
}

TEST_F(Minisign, VerifiesASignatureOverNoBytes) {
  for (SignatureKind variant : {SignatureKind::kPrehashed, SignatureKind::kLegacy}) {
    // An empty span may carry a null pointer, so this also covers the path where verify_signature
    // hands libsodium a substitute pointer with size 0, and the one where the hasher skips its
    // update.
    const std::string signature = sign(*signer_a_, {}, variant, "");
    ASSERT_FALSE(signature.empty()) << setup_error_;
    // One zero byte, the same value as the substitute byte in verify_signature: the length has to
    // make the difference, not the contents.
    const std::uint8_t one_byte[] = {0};
    EXPECT_EQ(describe(verify_signature({}, b64(signature), b64(key_a_))), "success") << name_of(variant);
    EXPECT_EQ(describe(verify_signature(one_byte, b64(signature), b64(key_a_))), kFailed) << name_of(variant);
  }
}

TEST_F(Minisign, RefusesAnIntactSignatureFromAnotherKeyWithTheKeyIdText) {
  // Verifying with its own key first proves the signature intact, so the refusal that follows
  // comes from the key alone.
  EXPECT_EQ(describe(verify_signature(data_, b64(other_key_prehashed_), b64(key_b_))), "success");
  EXPECT_EQ(describe(verify_signature(data_, b64(other_key_prehashed_), b64(key_a_))), kDifferentKey);
}

TEST_F(Minisign, RefusesAnEditedTrustedComment) {
  for (const auto* file : {&prehashed_, &legacy_}) {
    // A trailing blank leaves the prefix and layout valid, and the signature over the data still
    // holds. Only the global signature can notice it, which the ASSERT_TRUE below makes sure of by
    // showing that the edited file still reads.
    const std::string edited = with_line(*file, 2, line_of(*file, 2) + " ");
    ASSERT_TRUE(read_signature(b64(edited)).ok());
    EXPECT_EQ(describe(verify_signature(data_, b64(edited), b64(key_a_))), kFailed) << edited;
    const std::string replaced = with_line(*file, 2, "trusted comment: release 9.9.9");
    EXPECT_EQ(describe(verify_signature(data_, b64(replaced), b64(key_a_))), kFailed) << replaced;
  }
}

TEST_F(Minisign, RefusesAnyChangedByte) {
  // Names what a case alters. For the blob parts the offset counts decoded bytes, not Base64
  // characters; for kDataAppended it is unused.
  enum class Part { kData, kDataAppended, kSignatureBlob, kGlobalSignature, kKeyBlob };
  // Offsets mark the edges of each field. The data has 1,048,579 bytes, so its last index is (1 <<
  // 20) + 2. A key line holds the tag at 0 to 1, the key id at 2 to 9 and the Ed25519 key at 10 to
  // 41. A changed key id gives the different-key text since ids are compared before any signature
  // is checked; the other changes get as far as a signature check.
  struct {
    const char* name;
    Part part;
    std::size_t offset;
    std::string_view expected;
  } cases[] = {
      {"first data byte", Part::kData, 0, kFailed},
      {"middle data byte", Part::kData, (1 << 19) + 1, kFailed},
      {"last data byte", Part::kData, (1 << 20) + 2, kFailed},
      {"one more data byte", Part::kDataAppended, 0, kFailed},
      // Signature line: tag, key id, then the Ed25519 signature at 10 to 73.
      {"tag Ed and ED swapped", Part::kSignatureBlob, 1, kFailed},
      {"key id in the signature", Part::kSignatureBlob, 2, kDifferentKey},
      {"key id end in the signature", Part::kSignatureBlob, 9, kDifferentKey},
      {"signature R", Part::kSignatureBlob, 10, kFailed},
      {"signature S", Part::kSignatureBlob, 50, kFailed},
      {"signature last byte", Part::kSignatureBlob, 73, kFailed},
      {"global signature first byte", Part::kGlobalSignature, 0, kFailed},
      {"global signature last byte", Part::kGlobalSignature, 63, kFailed},
      {"key id in the key", Part::kKeyBlob, 2, kDifferentKey},
      {"Ed25519 key first byte", Part::kKeyBlob, 10, kFailed},
      {"Ed25519 key last byte", Part::kKeyBlob, 41, kFailed},
  };
  for (SignatureKind variant : {SignatureKind::kPrehashed, SignatureKind::kLegacy}) {
    const std::string& original = variant == SignatureKind::kPrehashed ? prehashed_ : legacy_;
    for (const auto& c : cases) {
      // Fresh copies for each case, so that exactly one change is in effect and none carries over
      // to the next.
      std::vector<std::uint8_t> data = data_;
      std::string signature = original;
      std::string key = key_a_;
      // Flipping 0x20 turns "Ed" into "ED" and back; elsewhere any flip would do.
      const auto flip = [&c](std::vector<std::uint8_t>& bytes) { bytes.at(c.offset) ^= 0x20; };
      switch (c.part) {
        case Part::kData:
          data.at(c.offset) ^= 0x01;
          break;
        case Part::kDataAppended:
          data.push_back(0);
          break;
        case Part::kSignatureBlob:
          // Index 1 is the line with tag, key id and signature; index 3, used below, is the global
          // signature. Encoding again keeps the Base64 valid, so the change reaches the checks
          // behind the decoder.
          signature = with_blob(signature, 1, flip);
          break;
        case Part::kGlobalSignature:
          signature = with_blob(signature, 3, flip);
          break;
        case Part::kKeyBlob:
          key = with_blob(key, 1, flip);
          break;
      }
      EXPECT_EQ(describe(verify_signature(data, b64(signature), b64(key))), c.expected)
          << name_of(variant) << ", " << c.name;
    }
  }
}

TEST_F(Minisign, RefusesMalformedInputWithTheFirstFaultInCheckingOrder) {
  const std::string& sig = prehashed_;
  const std::string key_comment = line_of(key_a_, 0) + "\n";
  const std::string sig_blob_line = line_of(sig, 1);
  const auto key_with_blob = [&](std::string_view blob) { return key_comment + b64(blob) + "\n"; };
  // `size` includes the tag: 42 with "Xd" gives the two tag characters and 40 bytes of 0x01, the
  // right length for a key, so only the tag is wrong. The result is plain file text and still
  // needs the outer b64().
  const auto key_blob = [&](std::size_t size, std::string_view tag) {
    std::string blob = std::string(tag) + repeat_byte(size - tag.size(), '\x01');
    return key_with_blob(blob);
  };
  // The same for a signature, where 74 bytes is the right length; the other lines stay as minisign
  // wrote them.
  const auto sig_with_blob = [&](std::size_t size, std::string_view tag) {
    std::string blob = std::string(tag) + repeat_byte(size - tag.size(), '\x01');
    return with_line(sig, 1, b64(blob));
  };
  // The last symbol before "=" of line 2 with its unused low bits set.
  std::string noncanonical_line = sig_blob_line;
  // 74 bytes are 24 groups of three and two left over, so the line ends in three symbols and one
  // "=". The third of those symbols carries four data bits and two unused ones, which must be
  // zero; 'B' stands for 000001 and sets the lowest.
  noncanonical_line[noncanonical_line.size() - 2] = 'B';
  // 0xFF occurs nowhere in UTF-8. It is put in the untrusted comment, with the key line intact, to
  // show that the whole text is checked although nothing reads that line.
  const std::string not_utf8_key =
      b64(key_comment.substr(0, key_comment.size() - 1) + "\xFF\n" + line_of(key_a_, 1));
  // C0 AF is an overlong form of "/", which a strict UTF-8 check refuses. The substr() drops the
  // original first line and keeps the other three.
  const std::string not_utf8_sig =
      b64("untrusted comment: \xC0\xAF\n" + first_lines(sig, 4).substr(first_lines(sig, 1).size()));
  // The offsets in the table rest on this length: with a 16-digit key id the file has 56 + 57 =
  // 113 bytes, which gives 38 groups of four, 152 symbols ending in one "=". An added line feed is
  // thus at offset 152, and 151 symbols lack the padding.
  const std::string good_key = b64(key_a_);
  const std::string good_sig = b64(sig);

  // A fault in the outer Base64 gives the decoder's own text, while the same fault in an inner
  // line gives the general encoding text: compare the two "RWQ*" keys. Cases with two faults pin
  // down the order: the key is read in full before the signature, length comes before tag, a
  // signature's tag is judged after all its lines, and key ids are compared before the trusted
  // comment is verified.
  struct {
    const char* name;
    std::string key;        // Base64, as the setting holds it
    std::string signature;  // Base64, as the release reply holds it
    std::string expected;
  } cases[] = {
      // The key: Base64, then UTF-8, then its lines, then its tag.
      {"key not Base64", "RWQ*", good_sig, "Invalid symbol 42, offset 3."},
      {"key Base64 with a line feed", good_key + "\n", good_sig, "Invalid symbol 10, offset 152."},
      {"key Base64 cut short", good_key.substr(0, 151), good_sig, "Invalid padding"},
      {"key Base64 of one symbol", "R", good_sig, "Invalid input length: 1"},
      {"key not UTF-8", not_utf8_key, good_sig, not_utf8_text(not_utf8_key)},
      {"key empty", "", good_sig, std::string(kInvalidEncoding)},
      {"key without line 2", b64(key_comment), good_sig, std::string(kInvalidEncoding)},
      {"key line 2 not Base64", b64(key_comment + "RWQ*\n"), good_sig, std::string(kInvalidEncoding)},
      {"key line 2 with a trailing space", b64(key_comment + line_of(key_a_, 1) + " \n"), good_sig,
       std::string(kInvalidEncoding)},
      {"key line 2 is the first line", b64(line_of(key_a_, 1) + "\n"), good_sig,
       std::string(kInvalidEncoding)},
      {"key of 41 bytes", b64(key_blob(41, "Ed")), good_sig, std::string(kInvalidEncoding)},
      {"key of 43 bytes", b64(key_blob(43, "Ed")), good_sig, std::string(kInvalidEncoding)},
      {"key of 41 bytes tagged Xd", b64(key_blob(41, "Xd")), good_sig, std::string(kInvalidEncoding)},
      {"key tagged Xd", b64(key_blob(42, "Xd")), good_sig, std::string(kUnsupported)},
      {"key tagged ed", b64(key_blob(42, "ed")), good_sig, std::string(kUnsupported)},
      {"key tagged EE", b64(key_blob(42, "EE")), good_sig, std::string(kUnsupported)},
      // The signature, the same way, then its trusted comment, then its tag.
      {"signature not Base64", good_key, good_sig.substr(0, 8) + " " + good_sig.substr(9),
       "Invalid symbol 32, offset 8."},
      {"signature not UTF-8", good_key, not_utf8_sig, not_utf8_text(not_utf8_sig)},
      {"signature empty", good_key, "", std::string(kInvalidEncoding)},
      {"signature without line 2", good_key, b64(first_lines(sig, 1)), std::string(kInvalidEncoding)},
      {"signature without line 3", good_key, b64(first_lines(sig, 2)), std::string(kInvalidEncoding)},
      {"signature without line 4", good_key, b64(first_lines(sig, 3)), std::string(kInvalidEncoding)},
      {"signature of 73 bytes", good_key, b64(sig_with_blob(73, "ED")), std::string(kInvalidEncoding)},
      {"signature of 75 bytes", good_key, b64(sig_with_blob(75, "ED")), std::string(kInvalidEncoding)},
      {"signature line 2 with unused bits set", good_key, b64(with_line(sig, 1, noncanonical_line)),
       std::string(kInvalidEncoding)},
      {"global signature of 63 bytes", good_key, b64(with_line(sig, 3, b64(repeat_byte(63, 'g')))),
       std::string(kInvalidEncoding)},
      {"global signature of 65 bytes", good_key, b64(with_line(sig, 3, b64(repeat_byte(65, 'g')))),
       std::string(kInvalidEncoding)},
      {"trusted comment without the space", good_key, b64(with_line(sig, 2, "trusted comment:x")),
       std::string(kInvalidEncoding)},
      {"trusted comment prefix alone, no space", good_key, b64(with_line(sig, 2, "trusted comment:")),
       std::string(kInvalidEncoding)},
      {"trusted comment capitalised", good_key, b64(with_line(sig, 2, "Trusted comment: x")),
       std::string(kInvalidEncoding)},
      {"trusted comment indented", good_key, b64(with_line(sig, 2, " trusted comment: x")),
       std::string(kInvalidEncoding)},
      {"untrusted comment as line 3", good_key, b64(with_line(sig, 2, "untrusted comment: x")),
       std::string(kInvalidEncoding)},
      {"signature tagged EX", good_key, b64(with_blob(sig, 1, [](auto& b) { b[1] = 'X'; })),
       std::string(kUnsupported)},
      {"signature tagged ed", good_key, b64(with_blob(sig, 1, [](auto& b) { b[0] = 'e'; })),
       std::string(kUnsupported)},
      {"signature tagged EX without line 4", good_key,
       b64(first_lines(with_blob(sig, 1, [](auto& b) { b[1] = 'X'; }), 3)), std::string(kInvalidEncoding)},
      {"signature of 73 bytes tagged EX", good_key, b64(sig_with_blob(73, "EX")),
       std::string(kInvalidEncoding)},
      {"signature tagged EX without the comment prefix", good_key,
       b64(with_line(with_blob(sig, 1, [](auto& b) { b[1] = 'X'; }), 2, "trusted comment:")),
       std::string(kInvalidEncoding)},
      {"signature tagged EX with a global signature of 63 bytes", good_key,
       b64(with_line(with_blob(sig, 1, [](auto& b) { b[1] = 'X'; }), 3, b64(repeat_byte(63, 'g')))),
       std::string(kInvalidEncoding)},
      // Earlier steps win over later ones.
      {"key not Base64 and signature not Base64", "RWQ*", "!", "Invalid symbol 42, offset 3."},
      {"key not UTF-8 and signature not UTF-8", not_utf8_key, not_utf8_sig, not_utf8_text(not_utf8_key)},
      {"key without line 2 and signature not UTF-8", b64(key_comment), not_utf8_sig,
       std::string(kInvalidEncoding)},
      {"key tagged Xd and signature empty", b64(key_blob(42, "Xd")), "", std::string(kUnsupported)},
      {"key tagged Xd and signature not Base64", b64(key_blob(42, "Xd")), "!", std::string(kUnsupported)},
      {"signature tagged EX from another key", good_key,
       b64(with_blob(other_key_prehashed_, 1, [](auto& b) { b[1] = 'X'; })), std::string(kUnsupported)},
      {"another key and an edited trusted comment", good_key,
       b64(with_line(other_key_prehashed_, 2, "trusted comment: edited")), std::string(kDifferentKey)},
  };
  for (const auto& c : cases) {
    // The table's texts are already Base64, so unlike in the other tests no b64() is applied here.
    EXPECT_EQ(describe(verify_signature(data_, c.signature, c.key)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zolvi::updater
