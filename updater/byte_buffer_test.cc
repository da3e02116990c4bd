#include "updater/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zolvi::updater {
namespace {

std::string text_of(const ByteBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.bytes().data()), buffer.size());
}

TEST(ByteBuffer, StartsEmptyWithoutMemory) {
  ByteBuffer buffer;
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_TRUE(buffer.bytes().empty());
  ASSERT_EQ(buffer.append(std::string_view()), AppendResult::kAppended);
  EXPECT_EQ(buffer.capacity(), 0u) << "an empty chunk takes no memory";
}

TEST(ByteBuffer, KeepsEveryChunkInOrderAcrossGrowths) {
  ByteBuffer buffer;
  std::string expected;
  std::size_t growths = 0;
  std::size_t capacity = 0;
  // Chunks of awkward sizes, well past several growths.
  for (std::size_t i = 0; expected.size() < (3u << 20); ++i) {
    std::string chunk(1 + (i * 7919) % 20000, static_cast<char>('a' + i % 26));
    ASSERT_EQ(buffer.append(chunk), AppendResult::kAppended) << "chunk " << i;
    expected += chunk;
    if (buffer.capacity() != capacity) ++growths;
    capacity = buffer.capacity();
    ASSERT_GE(buffer.capacity(), buffer.size());
  }
  EXPECT_EQ(text_of(buffer), expected);
  // Half again each time: a few dozen growths for megabytes, not one per chunk.
  EXPECT_LT(growths, 20u);
}

// A package-sized block keeps every byte across its growths. On Windows its
// address space is reserved when it is first made, so it never moves: no
// growth copies it (the C library's realloc would copy each time).
TEST(ByteBuffer, GrowsAPackageSizedBlockWithoutACopy) {
  ByteBuffer buffer;
  std::vector<std::uint8_t> chunk(64 * 1024);
  constexpr std::size_t kChunks = 96 * 16;  // 96 MiB
  const std::uint8_t* first_block = nullptr;
  for (std::size_t i = 0; i < kChunks; ++i) {
    for (std::size_t j = 0; j < chunk.size(); j += 4096)
      chunk[j] = static_cast<std::uint8_t>(i * 31 + j / 4096);
    ASSERT_EQ(buffer.append(chunk), AppendResult::kAppended) << "chunk " << i;
    if (i == 0) first_block = buffer.bytes().data();
#ifdef _WIN32
    ASSERT_EQ(buffer.bytes().data(), first_block) << "the block moved at chunk " << i;
#endif
  }
  ASSERT_EQ(buffer.size(), kChunks * chunk.size());
  for (std::size_t i = 0; i < kChunks; ++i) {
    for (std::size_t j = 0; j < chunk.size(); j += 4096) {
      ASSERT_EQ(buffer.bytes()[i * chunk.size() + j], static_cast<std::uint8_t>(i * 31 + j / 4096))
          << "chunk " << i << ", page " << j / 4096;
    }
  }
  (void)first_block;
}

// A package of a known length gets its block at once: filling it never
// grows or moves it, and a block that cannot be had changes nothing.
TEST(ByteBuffer, ReservesAKnownLengthInOneBlock) {
  ByteBuffer buffer;
  ASSERT_EQ(buffer.append(std::string_view("head")), AppendResult::kAppended);
  constexpr std::size_t kLength = 24u << 20;
  ASSERT_EQ(buffer.reserve(kLength), AppendResult::kAppended);
  EXPECT_EQ(buffer.capacity(), kLength);
  EXPECT_EQ(text_of(buffer), "head");
  const std::uint8_t* block = buffer.data();
  std::vector<std::uint8_t> chunk(16 * 1024, 7);
  while (buffer.size() + chunk.size() <= kLength) ASSERT_EQ(buffer.append(chunk), AppendResult::kAppended);
  EXPECT_EQ(buffer.data(), block) << "the block moved while it filled";
  EXPECT_EQ(buffer.capacity(), kLength);
  EXPECT_EQ(buffer.bytes()[4], 7);

  EXPECT_EQ(buffer.reserve(1), AppendResult::kAppended) << "a smaller size is already there";
  EXPECT_EQ(buffer.capacity(), kLength);
  EXPECT_EQ(buffer.reserve(std::numeric_limits<std::size_t>::max() / 2), AppendResult::kOutOfMemory);
  EXPECT_EQ(buffer.capacity(), kLength);
  EXPECT_EQ(buffer.data(), block);
}

TEST(ByteBuffer, RefusesWhatCannotBeHadAndKeepsWhatItHolds) {
  ByteBuffer buffer;
  ASSERT_EQ(buffer.append(std::string_view("held")), AppendResult::kAppended);
  const std::uint8_t byte = 0;
  struct {
    const char* name;
    std::size_t size;
  } cases[] = {
      {"more than any process can have", std::numeric_limits<std::size_t>::max() / 2},
      {"a size that would overflow", std::numeric_limits<std::size_t>::max() - 1},
  };
  for (const auto& c : cases) {
    // Only the length is looked at before the memory is refused; nothing is read.
    EXPECT_EQ(buffer.append(std::span<const std::uint8_t>(&byte, c.size)), AppendResult::kOutOfMemory)
        << c.name;
    EXPECT_EQ(text_of(buffer), "held") << c.name;
  }
  ASSERT_EQ(buffer.append(std::string_view(" on")), AppendResult::kAppended);
  EXPECT_EQ(text_of(buffer), "held on");
}

TEST(ByteBuffer, MovesWithoutCopyingAndReleases) {
  ByteBuffer buffer;
  ASSERT_EQ(buffer.append(std::string(100000, 'x')), AppendResult::kAppended);
  const std::uint8_t* block = buffer.bytes().data();
  ByteBuffer moved(std::move(buffer));
  EXPECT_EQ(moved.bytes().data(), block);
  EXPECT_EQ(moved.size(), 100000u);
  EXPECT_EQ(buffer.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
  ByteBuffer assigned;
  ASSERT_EQ(assigned.append(std::string_view("old")), AppendResult::kAppended);
  assigned = std::move(moved);
  EXPECT_EQ(assigned.bytes().data(), block);
  assigned.release();
  EXPECT_EQ(assigned.size(), 0u);
  EXPECT_EQ(assigned.capacity(), 0u);
}

}  // namespace
}  // namespace zolvi::updater
