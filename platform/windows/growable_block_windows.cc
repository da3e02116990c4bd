#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/growable_block.h"

namespace zolvi::platform {

namespace {

// Address space only: 64-bit Windows gives a process 128 TiB of it, and
// reserving takes neither memory nor commit charge.
constexpr std::size_t kReservation = std::size_t{64} << 30;

// A new reservation of at least `size` bytes with its first `size` bytes
// committed, or null.
void* reserve_and_commit(std::size_t size) {
  void* base = VirtualAlloc(nullptr, std::max(kReservation, size), MEM_RESERVE, PAGE_NOACCESS);
  if (!base) return nullptr;
  if (!VirtualAlloc(base, size, MEM_COMMIT, PAGE_READWRITE)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  return base;
}

}  // namespace

void* grow_block(void* block, std::size_t used, std::size_t size) {
  if (size == 0) size = 1;
  if (!block) return reserve_and_commit(size);
  // Committing pages that are committed already changes nothing; the call
  // fails as a whole when the range leaves the block's reservation.
  if (VirtualAlloc(block, size, MEM_COMMIT, PAGE_READWRITE)) return block;
  // Past the reservation (or short of commit charge, when this fails too): a
  // larger reservation and one copy.
  void* moved = reserve_and_commit(size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, used);
  VirtualFree(block, 0, MEM_RELEASE);
  return moved;
}

// Large pages on Windows need a privilege users do not have.
void prefer_large_pages(void* /*block*/, std::size_t /*size*/) {}

void free_block(void* block) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace zolvi::platform
