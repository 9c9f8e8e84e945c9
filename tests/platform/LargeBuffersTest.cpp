#include "platform/LargeBuffers.h"

#include "platform/OffThread.h"

#include "support/Wait.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// Only glibc's own heap grows at its break; a sanitizer brings an allocator of its own.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define HEAP_AT_BREAK 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#ifdef HEAP_AT_BREAK
std::uintptr_t heapTop()
{
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

// The share of the pages in [from, to) that are in memory.
double residentShare(std::uintptr_t from, std::uintptr_t to)
{
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    from &= ~(page - 1);
    std::vector<unsigned char> pages((to - from + page - 1) / page);
    if (pages.empty() || mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0)
        return 0;
    std::size_t resident = 0;
    for (unsigned char p : pages)
        resident += p & 1;
    return double(resident) / double(pages.size());
}
#endif

} // namespace

// The heap's growth is touched on the spare thread, and the heap is not trimmed under it meanwhile:
// blocks freed while the pages are being touched stay, and once they are done, the heap is handed
// back again as before.
TEST(LargeBuffers, TheHeapsGrowthIsMadeReadyAndNotTrimmedUnderIt)
{
#ifndef HEAP_AT_BREAK
    GTEST_SKIP() << "only glibc's own heap grows at its break";
#else
    QThreadPool& spare = OffThread::spare();
    // Whatever the heap grew by before is made ready first.
    for (int i = 0; i < 3; ++i) {
        keepHeapReady(1024 * 1024);
        spare.waitForDone();
        flushEvents();
    }

    // The spare thread held, so that the touching waits for the test.
    QSemaphore started;
    QSemaphore gate;
    spare.start([&] {
        started.release();
        gate.acquire();
    });
    started.acquire();
    // Let go however the test ends.
    const std::unique_ptr<QSemaphore, void (*)(QSemaphore*)> letGo(&gate, [](QSemaphore* g) {
        if (g->available() == 0)
            g->release();
    });

    // Blocks well above the trim threshold in all, each below the size that is mapped on its own.
    // malloc leaves them untouched but for their headers.
    const auto take = [](std::vector<void*>& blocks) {
        for (int i = 0; i < 8; ++i)
            blocks.push_back(std::malloc(16 * 1024 * 1024));
    };
    const auto giveBack = [](std::vector<void*>& blocks) {
        for (void* block : blocks)
            std::free(block);
        blocks.clear();
    };

    // The heap grows, and its growth is handed to the spare thread.
    keepHeapReady(1024 * 1024);
    const std::uintptr_t before = heapTop();
    std::vector<void*> grownBy;
    take(grownBy);
    const std::uintptr_t grown = heapTop();
    ASSERT_GE(grown - before, std::uintptr_t(80) * 1024 * 1024) << "the blocks came from elsewhere";
    keepHeapReady(1024 * 1024);

    // Freed at the top while the pages are being touched, blocks stay.
    std::vector<void*> atTop;
    take(atTop);
    const std::uintptr_t top = heapTop();
    giveBack(atTop);
    ASSERT_EQ(heapTop(), top) << "trimmed while pages were being touched";
    ASSERT_GE(mallinfo2().keepcost, std::size_t(64) * 1024 * 1024) << "the blocks did not come from the top";

    gate.release();
    spare.waitForDone();
    EXPECT_EQ(residentShare(before, grown), 1.0);

    // Once the touching is answered, a free hands the top back again.
    EXPECT_TRUE(waitUntil([&] {
        void* block = std::malloc(1024 * 1024);
        std::free(block);
        return heapTop() < top;
    }));
    giveBack(grownBy);
#endif
}
