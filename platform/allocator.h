// How the C library's allocator serves the client's threads. Call first in
// the process, before a second thread exists.
#pragma once

namespace zolvi::platform {

// Has every thread allocate from one shared arena. The client's threads
// mostly wait (the transfer loop, the task queue, the desktop's), so they
// hardly ever allocate at the same moment, while an arena of a thread's own
// costs 100 to 200 KiB of resident memory that stays (glibc makes one per
// thread that allocates, up to eight per processor). Does nothing where the
// allocator has no such arenas.
void share_one_allocator_arena();

}  // namespace zolvi::platform
