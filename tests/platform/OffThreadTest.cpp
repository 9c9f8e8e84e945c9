#include "platform/OffThread.h"

#include "support/Wait.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>

namespace {

// Holds every thread of a pool in a job until released, so that a test knows the pool is busy.
class PoolStall
{
public:
    explicit PoolStall(QThreadPool& pool) : m_pool(pool)
    {
        for (int i = 0; i < pool.maxThreadCount(); ++i)
            pool.start([this] {
                m_started.release();
                m_gate.acquire();
            });
        m_started.acquire(pool.maxThreadCount());
    }
    ~PoolStall() { release(); }
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate.release(m_pool.maxThreadCount());
        m_pool.waitForDone();
    }

private:
    QThreadPool& m_pool;
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_released = false;
};

} // namespace

// The answer reaches done on the thread the context lives on, not on the pool's nor on whatever
// thread is the main one, and the work itself runs on a pool thread.
TEST(OffThread, AnswersOnTheContextsThread)
{
    QThread contextThread;
    contextThread.start();
    auto* context = new QObject;
    context->moveToThread(&contextThread);

    std::atomic<QThread*> workedOn = nullptr;
    std::atomic<QThread*> answeredOn = nullptr;
    std::atomic<int> answer = 0;
    QSemaphore answered;
    QMetaObject::invokeMethod(context, [&, context] {
        OffThread::run(
            context,
            [&workedOn, base = 41] {
                workedOn = QThread::currentThread();
                return base + 1;
            },
            [&answeredOn, &answer, &answered](int got) {
                answeredOn = QThread::currentThread();
                answer = got;
                answered.release();
            });
    });
    // Nothing comes to this thread's event loop: the wait is on the answer itself.
    ASSERT_TRUE(answered.tryAcquire(1, 5000));
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(answeredOn, &contextThread);
    EXPECT_NE(workedOn, &contextThread);
    EXPECT_NE(workedOn, QThread::currentThread());

    // Gone before the thread's loop is told to stop: a call still queued when it stops never runs.
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    contextThread.quit();
    contextThread.wait();
}

// A context gone while its work runs: the work still ends, and its answer goes nowhere. Work with no
// result answers with a bare call.
TEST(OffThread, DropsTheAnswerOfAContextGoneMeanwhile)
{
    QSemaphore gate;
    std::atomic<bool> worked = false;
    bool answered = false;
    auto context = std::make_unique<QObject>();
    OffThread::run(
        context.get(),
        [&gate, &worked] {
            gate.acquire();
            worked = true;
        },
        [&answered] { answered = true; });
    context.reset();
    gate.release();
    OffThread::shared().waitForDone();
    flushEvents();
    EXPECT_TRUE(worked);
    EXPECT_FALSE(answered);

    QObject kept;
    OffThread::run(
        &kept, [] {}, [&answered] { answered = true; });
    EXPECT_TRUE(waitUntil([&answered] { return answered; }));
}

// Work that may wait for long keeps to its own pool: with every thread of one pool held up, work on
// each of the others still answers.
TEST(OffThread, APoolWaitingHoldsUpNoOtherPool)
{
    const std::pair<const char*, QThreadPool*> pools[] = {{"shared", &OffThread::shared()},
                                                          {"vault", &OffThread::vault()},
                                                          {"secrets", &OffThread::secrets()},
                                                          {"history", &OffThread::history()}};
    for (const auto& [stalledName, stalled] : pools) {
        PoolStall stall(*stalled);
        for (const auto& [name, other] : pools) {
            if (other == stalled)
                continue;
            QObject context;
            bool answered = false;
            OffThread::run(
                *other, &context, [] { return true; }, [&answered](bool got) { answered = got; });
            EXPECT_TRUE(waitUntil([&answered] { return answered; }))
                << name << " with " << stalledName << " held";
        }
    }
}
