#include "platform/HeapRetention.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Above the most a transfer has queued at once (1 MiB of records plus Qt's own buffers).
constexpr int HeapBlockLimitBytes = 4 * 1024 * 1024;
constexpr int KeptFreeHeapBytes = 2 * HeapBlockLimitBytes;
} // namespace

void KeepFreedHeapForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, HeapBlockLimitBytes);
    mallopt(M_TRIM_THRESHOLD, KeptFreeHeapBytes);
#endif
}
