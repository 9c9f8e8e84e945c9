#include "platform/LargeBuffers.h"

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void expectLargeBuffers()
{
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef __GLIBC__
        // glibc maps each block above its threshold afresh and hands the top of the heap back once
        // enough of it is free, raising both limits only as large blocks are freed, one size at a
        // time. A reply growing by a few kilobytes a frame keeps outgrowing the last raise, so its
        // frames touch new pages, thousands in one frame, and freeze the window. These are the
        // limits glibc itself rises to at most, set at once.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
    });
}
