#include <cstdlib>

#include "platform/growable_block.h"

namespace zolvi::platform {

// glibc takes large blocks with mmap and grows them with mremap: the pages
// move, the bytes are not copied.
void* grow_block(void* block, std::size_t /*used*/, std::size_t size) { return std::realloc(block, size); }

void free_block(void* block) { std::free(block); }

}  // namespace zolvi::platform
