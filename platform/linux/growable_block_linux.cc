#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/growable_block.h"

namespace zolvi::platform {

// glibc takes large blocks with mmap and grows them with mremap: the pages
// move, the bytes are not copied.
void* grow_block(void* block, std::size_t /*used*/, std::size_t size) { return std::realloc(block, size); }

void prefer_large_pages(void* block, std::size_t size) {
  // Transparent huge pages cover whole aligned 2 MiB runs inside the block.
  constexpr std::uintptr_t kHuge = 2u << 20;
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHuge - 1);
  if (block && end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void free_block(void* block) { std::free(block); }

}  // namespace zolvi::platform
