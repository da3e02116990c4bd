// A growable run of bytes in one contiguous block, for a release package held
// in memory while it downloads and after it verified.
//
// The block is grown in place or by moving its pages (platform/growable_block.h),
// never by allocating a second block and copying into it, so a package of N
// bytes never needs 2N at any moment. Capacity grows by half of what is held,
// which keeps the number of growths logarithmic; pages of capacity not yet
// written are not resident. A package whose length the server announced (the
// download keeps it under the package ceiling first) gets its whole block at
// once with reserve(); its pages too come only as they are written, so a
// length announced and never sent costs address space, not memory.
//
// Appending reports a failure to get memory instead of throwing or ending the
// process; the bytes held stay as they were. Move-only; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zolvi::updater {

enum class AppendResult { kAppended, kOutOfMemory };

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Appends `bytes` at the end. kOutOfMemory when the block cannot grow (or
  // the size would not fit a size_t); nothing is appended then.
  [[nodiscard]] AppendResult append(std::span<const std::uint8_t> bytes);
  [[nodiscard]] AppendResult append(std::string_view bytes);

  // The bytes held; valid until the next append, move or destruction. An
  // empty buffer gives an empty span.
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // The block's start (null while empty); it changes only when an append
  // grows the block.
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  // Makes room for `capacity` bytes in one step, in large pages where the
  // system has them, for a package whose length is known before it arrives.
  // kOutOfMemory leaves the buffer as it was.
  [[nodiscard]] AppendResult reserve(std::size_t capacity);

  // Gives the memory back; the buffer is empty afterwards.
  void release();

 private:
  [[nodiscard]] bool grow_to_hold(std::size_t needed);

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zolvi::updater
