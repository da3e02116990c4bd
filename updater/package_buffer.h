// A release package as it arrives: its bytes held in one block (ByteBuffer)
// and, for a pre-hashed signature, the BLAKE2b-512 digest of them taken on a
// thread of its own while the rest arrives, so that the check after the last
// byte is one signature over 64 bytes instead of another pass over the
// package.
//
//   PackageBuffer incoming(DigestWhileArriving::kYes);
//   incoming.append(chunk) ...;          // on the receiving thread
//   ReceivedPackage package = std::move(incoming).finish();
//
// The digest thread reads only bytes the receiver has handed over and never
// holds the receiver up: it waits on the block only while the block grows
// (and so may move). One receiving thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "updater/byte_buffer.h"
#include "updater/minisign.h"

namespace zolvi::updater {

// A package as it arrived, not yet verified.
struct ReceivedPackage {
  ByteBuffer bytes;
  // The digest of `bytes` a pre-hashed signature signs, when it was taken on
  // the way in; none otherwise.
  std::optional<MinisignDigest> digest;
};

enum class DigestWhileArriving { kNo, kYes };

class PackageBuffer {
 public:
  explicit PackageBuffer(DigestWhileArriving digest);
  // Stops the digest thread, if one runs, without waiting for the rest.
  ~PackageBuffer();
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;

  // Makes room for a package of a length known ahead; as ByteBuffer::reserve.
  // Before the first append only.
  [[nodiscard]] AppendResult reserve(std::size_t capacity);

  // Appends `chunk` at the end; as ByteBuffer::append.
  [[nodiscard]] AppendResult append(std::string_view chunk);

  // Waits for the digest of every byte appended and hands over the package.
  ReceivedPackage finish() &&;

  // Gives the memory back at once; finish() then hands over nothing.
  void discard();

 private:
  struct Digesting;

  ByteBuffer bytes_;
  std::unique_ptr<Digesting> digesting_;
};

}  // namespace zolvi::updater
