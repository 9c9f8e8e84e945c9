#include "platform/LargeBuffers.h"

#include "platform/OffThread.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#include <unistd.h>
#endif

namespace {

#ifdef __GLIBC__
constexpr int kMapThreshold = 32 * 1024 * 1024;
constexpr int kTrimThreshold = 64 * 1024 * 1024;
// The room kept ready lies between these: above, a buffer is mapped on its own anyway.
constexpr std::size_t kLeastRoom = 1024 * 1024;
constexpr std::size_t kMostRoom = 16 * 1024 * 1024;

// The window's thread's own: where the heap's top stood when its growth was last handed to be made
// ready, and whether that is still going on.
struct HeapTop
{
    bool touching = false;
    std::uintptr_t ready = 0;
    std::size_t room = 0;
};

HeapTop& heapTop()
{
    static HeapTop top;
    return top;
}

std::uintptr_t currentTop()
{
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

void expectLargeBuffers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // glibc maps each block above its threshold afresh and hands the top of the heap back once
        // enough of it is free, raising both limits only as large blocks are freed, one size at a
        // time. A reply growing by a few kilobytes a frame keeps outgrowing the last raise, so its
        // frames touch new pages, thousands in one frame, and freeze the window. These are the
        // limits glibc itself rises to at most, set at once.
        mallopt(M_MMAP_THRESHOLD, kMapThreshold);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        heapTop().ready = currentTop();
    });
}
#endif

} // namespace

void keepHeapReady(std::size_t largest)
{
#ifdef __GLIBC__
    expectLargeBuffers();
    HeapTop& state = heapTop();
    if (state.touching || !qApp)
        return;
    const std::size_t room = std::clamp(largest, kLeastRoom, kMostRoom);
    if (room != state.room) {
        // Each time the heap grows, it grows by half the room beyond what was asked.
        state.room = room;
        mallopt(M_TOP_PAD, int(room / 2));
    }
    if (currentTop() <= state.ready) {
        state.ready = currentTop();
        // The room at the top, taken and given back at once: when the top has less, the heap grows
        // here, between frames, and the next call has the new pages touched. Nothing is written;
        // the block may as well come from further down, where a buffer as large has been before.
        void* volatile block = std::malloc(room);
        std::free(block);
        return;
    }
    // The heap must not shrink under the pages being touched: trimming stays off until they are
    // done. Switched off first, so that a trim under way on another thread has ended before the top
    // is read again.
    mallopt(M_TRIM_THRESHOLD, -1);
    const std::uintptr_t top = currentTop();
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // All of the growth, though what a frame asked for beyond the pad has been written already: the
    // heap may have grown more than once while the last pages were being touched, and a page
    // touched twice costs little.
    const std::uintptr_t from = (state.ready + page - 1) & ~(page - 1);
    state.ready = top;
    if (from >= top) {
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        return;
    }
    state.touching = true;
    OffThread::run(
        OffThread::spare(), qApp,
        [from, top, page] {
            // A page the window's thread may be writing at this very moment: a locked addition of
            // nothing cannot lose what it writes, and leaves the page written to, which is what
            // makes it ready. Asking the kernel to fill the pages in is not enough on its own: the
            // first write to each would still cost nearly as much.
            for (std::uintptr_t at = from; at < top; at += page)
                __atomic_fetch_add(reinterpret_cast<long*>(at), 0L, __ATOMIC_RELAXED);
        },
        [] {
            mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
            heapTop().touching = false;
        });
#endif
}
