#include "updater/package_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/thread.h"

namespace zolvi::updater {
namespace {

// How much the receiver hands over before it wakes the digest thread, and how
// much that thread hashes in one go while it keeps the block from moving: a
// few network chunks, and a step short enough that a growth never waits long.
constexpr std::size_t kWakeStep = 256 * 1024;
constexpr std::size_t kHashStep = 1024 * 1024;

// The top bit of the handed-over count says that nothing more comes.
constexpr std::uint64_t kLastByte = std::uint64_t{1} << 63;

}  // namespace

struct PackageBuffer::Digesting {
  explicit Digesting(const ByteBuffer& bytes)
      : bytes(bytes), thread(platform::start_thread([this] { run(); })) {}

  // The block's address may change only while `moving` is held; the thread
  // holds it while it reads.
  const ByteBuffer& bytes;
  std::mutex moving;
  // Bytes the receiver has handed over, plus kLastByte once it is done.
  std::atomic<std::uint64_t> handed_over{0};
  std::atomic<bool> abandoned{false};
  std::size_t woken_at = 0;
  MinisignHasher hasher;
  std::thread thread;

  void run() {
    std::uint64_t hashed = 0;
    while (!abandoned.load(std::memory_order_relaxed)) {
      const std::uint64_t seen = handed_over.load(std::memory_order_acquire);
      const std::uint64_t ready = seen & ~kLastByte;
      if (hashed == ready) {
        if (seen & kLastByte) return;
        handed_over.wait(seen, std::memory_order_acquire);
        continue;
      }
      const std::uint64_t end = std::min<std::uint64_t>(ready, hashed + kHashStep);
      std::lock_guard lock(moving);
      hasher.update({bytes.data() + hashed, static_cast<std::size_t>(end - hashed)});
      hashed = end;
    }
  }

  void hand_over(std::size_t size, bool last) {
    handed_over.store(size | (last ? kLastByte : 0), std::memory_order_release);
    if (last || size - woken_at >= kWakeStep) {
      woken_at = size;
      handed_over.notify_one();
    }
  }

  void stop(bool abandon) {
    if (abandon) abandoned.store(true, std::memory_order_relaxed);
    hand_over(bytes.size(), true);
    thread.join();
  }
};

PackageBuffer::PackageBuffer(DigestWhileArriving digest) {
  if (digest == DigestWhileArriving::kYes) digesting_ = std::make_unique<Digesting>(bytes_);
}

PackageBuffer::~PackageBuffer() {
  if (digesting_) digesting_->stop(true);
}

AppendResult PackageBuffer::reserve(std::size_t capacity) {
  if (!digesting_) return bytes_.reserve(capacity);
  std::lock_guard lock(digesting_->moving);
  return bytes_.reserve(capacity);
}

AppendResult PackageBuffer::append(std::string_view chunk) {
  if (!digesting_) return bytes_.append(chunk);
  AppendResult result;
  if (bytes_.size() + chunk.size() > bytes_.capacity()) {
    // Growing may move the block: not while the digest thread reads it.
    std::lock_guard lock(digesting_->moving);
    result = bytes_.append(chunk);
  } else {
    result = bytes_.append(chunk);
  }
  if (result == AppendResult::kAppended) digesting_->hand_over(bytes_.size(), false);
  return result;
}

ReceivedPackage PackageBuffer::finish() && {
  ReceivedPackage package;
  if (digesting_) {
    digesting_->stop(false);
    package.digest = digesting_->hasher.final();
    digesting_.reset();
  }
  package.bytes = std::move(bytes_);
  return package;
}

void PackageBuffer::discard() {
  if (digesting_) {
    digesting_->stop(true);
    digesting_.reset();
  }
  bytes_.release();
}

}  // namespace zolvi::updater
