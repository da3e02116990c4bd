#include "platform/allocator.h"

namespace zolvi::platform {

// The process heap has no arenas per thread.
void share_one_allocator_arena() {}

}  // namespace zolvi::platform
