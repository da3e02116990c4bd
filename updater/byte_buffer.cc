#include "updater/byte_buffer.h"

#include <cstring>
#include <limits>
#include <utility>

#include "platform/growable_block.h"

namespace zolvi::updater {
namespace {

// The first block: a few network chunks, so that small packages grow rarely.
constexpr std::size_t kFirstCapacity = 64 * 1024;

}  // namespace

ByteBuffer::~ByteBuffer() { platform::free_block(data_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    platform::free_block(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void ByteBuffer::release() {
  platform::free_block(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

bool ByteBuffer::grow_to_hold(std::size_t needed) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  std::size_t wanted = capacity_ == 0 ? kFirstCapacity : capacity_ + capacity_ / 2;
  if (capacity_ > kMax / 3 * 2) wanted = kMax;
  if (wanted < needed) wanted = needed;

  // A failed growth keeps the old block. There is no retry with a smaller
  // step: creeping up to the last byte the process may have would leave
  // nothing for its other threads.
  void* grown = platform::grow_block(data_, size_, wanted);
  if (!grown) return false;
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = wanted;
  return true;
}

AppendResult ByteBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return AppendResult::kAppended;
  if (bytes.size() > std::numeric_limits<std::size_t>::max() - size_) return AppendResult::kOutOfMemory;
  const std::size_t needed = size_ + bytes.size();
  if (needed > capacity_ && !grow_to_hold(needed)) return AppendResult::kOutOfMemory;
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ = needed;
  return AppendResult::kAppended;
}

AppendResult ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return AppendResult::kAppended;
  void* grown = platform::grow_block(data_, size_, capacity);
  if (!grown) return AppendResult::kOutOfMemory;
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = capacity;
  platform::prefer_large_pages(data_, capacity_);
  return AppendResult::kAppended;
}

AppendResult ByteBuffer::append(std::string_view bytes) {
  return append(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace zolvi::updater
