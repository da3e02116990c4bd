#include <malloc.h>

#include "platform/allocator.h"

namespace zolvi::platform {

void share_one_allocator_arena() { mallopt(M_ARENA_MAX, 1); }

}  // namespace zolvi::platform
