// Closing what a child must not inherit, between fork and exec.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

namespace zolvi::platform {

// Closes every descriptor from `first` up except `keep` (-1 for none). Only
// system calls, so a forked child may call it before exec. With close_range
// (Linux 5.9) it costs two calls whatever the descriptor limit; without it,
// one close per descriptor below the limit, at most 65536 of them, since a
// container may raise the limit to a million.
inline void close_descriptors_from(int first, int keep = -1) {
#ifdef SYS_close_range
  auto close_range = [](int low, unsigned high) { return syscall(SYS_close_range, low, high, 0) == 0; };
  if (keep < first) {
    if (close_range(first, ~0U)) return;
  } else if ((keep == first || close_range(first, keep - 1)) && close_range(keep + 1, ~0U)) {
    return;
  }
#endif
  // The kernel has no close_range: what one call did is closed again,
  // harmlessly.
  long limit = sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = first; fd < limit; ++fd) {
    if (fd != keep) close(fd);
  }
}

}  // namespace zolvi::platform
