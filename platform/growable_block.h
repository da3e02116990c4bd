// One block of memory that grows while it is filled, such as a release
// package held in memory as it downloads. Growing keeps the bytes without a
// second copy of the block where the system allows it, so a block of N bytes
// does not need 2N while it grows:
//   Linux    realloc; glibc remaps the pages of a large block instead of
//            copying them.
//   Windows  a block reserves 64 GiB of address space up front and commits
//            pages as it grows, so below that size it never moves (the
//            C library's realloc would copy every large block it grows).
// Pages committed but not yet written take no memory on either system.
#pragma once

#include <cstddef>

namespace zolvi::platform {

// Grows `block` (null for a new block) to `size` bytes, more than it holds,
// and returns it, perhaps at another address, with its first `used` bytes as
// they were. Null when the memory cannot be had; `block` is then unchanged.
void* grow_block(void* block, std::size_t used, std::size_t size);

// Asks for the block's pages to come in large pages where the system offers
// them, for a block about to be filled whole: far fewer page faults while it
// fills. A hint; nothing happens where there is none.
void prefer_large_pages(void* block, std::size_t size);

// Gives back a block that grow_block returned; null does nothing.
void free_block(void* block);

}  // namespace zolvi::platform
