/*
 * Checks that a package received in pieces comes back whole and, when asked for, with the digest
 * of exactly its bytes. Fixed pseudo-random content is appended in different chunk sizes, and the
 * digest taken on the second thread is compared with one computed in a single call. The last test
 * ends a buffer early and would hang if the digest thread did not stop.
 */
#include "updater/package_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zolvi::updater {
namespace {

// Bytes that no two offsets share by accident.
std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // The seed must not be zero: shifts and exclusive-ors would keep a zero state at zero and give a
  // package in which lost or swapped pieces go unnoticed.
  std::uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

MinisignDigest digest_in_one_go(const std::string& bytes) {
  MinisignHasher hasher;
  hasher.update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return hasher.final();
}

// The digest taken beside the receiver covers every byte once, in order, also
// across the growths that move the block.
TEST(PackageBuffer, TheDigestTakenWhileBytesArriveIsTheDigestOfThePackage) {
  // 3000 single bytes stay below the step at which an append wakes the digest thread, so finish()
  // has to make sure they are hashed.
  struct {
    const char* name;
    std::size_t size;
    std::size_t chunk;  // 0: lengths that vary from 1 byte to 200 KB
  } cases[] = {
      {"no bytes", 0, 1},
      {"one byte", 1, 1},
      {"bytes one at a time", 3000, 1},
      {"network chunks over many growths", (3 << 20) + 7, 16 * 1024},
      {"chunks of every length", 5 << 20, 0},
  };
  for (const auto& c : cases) {
    const std::string package = pattern_bytes(c.size);
    PackageBuffer buffer(DigestWhileArriving::kYes);
    std::size_t offset = 0;
    std::uint32_t step = 7;
    while (offset < package.size()) {
      step = step * 1103515245u + 12345u;
      // Adding 1 keeps the length above zero, so the loop always advances. The first varied length
      // is 197078.
      const std::size_t length = c.chunk ? c.chunk : 1 + (step >> 8) % 200000;
      const std::size_t taken = std::min(length, package.size() - offset);
      ASSERT_EQ(buffer.append(std::string_view(package).substr(offset, taken)), AppendResult::kAppended)
          << c.name;
      offset += taken;
    }
    // finish() joins the digest thread before it moves the bytes out, so nothing reads them any
    // more.
    ReceivedPackage received = std::move(buffer).finish();
    ASSERT_EQ(received.bytes.size(), package.size()) << c.name;
    EXPECT_TRUE(std::equal(received.bytes.bytes().begin(), received.bytes.bytes().end(),
                           reinterpret_cast<const std::uint8_t*>(package.data())))
        << c.name;
    ASSERT_TRUE(received.digest.has_value()) << c.name;
    EXPECT_EQ(*received.digest, digest_in_one_go(package)) << c.name;
  }
}

TEST(PackageBuffer, WithoutADigestOnlyTheBytesComeBack) {
  PackageBuffer buffer(DigestWhileArriving::kNo);
  ASSERT_EQ(buffer.append("installer"), AppendResult::kAppended);
  ReceivedPackage received = std::move(buffer).finish();
  EXPECT_EQ(received.bytes.size(), 9u);
  EXPECT_FALSE(received.digest.has_value());
}

// A transfer that fails half-way gives its memory back and stops the digest
// thread without waiting for bytes that never come.
TEST(PackageBuffer, DiscardingOrDroppingHalfWayEndsTheDigestThread) {
  const std::string chunk = pattern_bytes(64 * 1024);
  {
    // The destructor runs at the closing brace, possibly with part of the 4 MB still unhashed.
    PackageBuffer dropped(DigestWhileArriving::kYes);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(dropped.append(chunk), AppendResult::kAppended);
  }
  PackageBuffer discarded(DigestWhileArriving::kYes);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(discarded.append(chunk), AppendResult::kAppended);
  discarded.discard();
  // discard() has already ended the thread, so finish() has none to wait for.
  ReceivedPackage nothing = std::move(discarded).finish();
  EXPECT_EQ(nothing.bytes.size(), 0u);
  EXPECT_FALSE(nothing.digest.has_value());
}

}  // namespace
}  // namespace zolvi::updater
