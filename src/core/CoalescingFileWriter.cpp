#include "core/CoalescingFileWriter.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <unistd.h>

struct CoalescingFileWriter::State
{
    struct Job
    {
        QString key;
        quint64 seq = 0;
        std::any value; // empty: remove the file
    };
    struct Latest
    {
        quint64 seq = 0;
        std::any value;
    };

    PathOf pathOf;
    Encode encode;
    QString failure;
    QMetaObject::Connection quitHook;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    QHash<QString, Latest> latest;
    quint64 nextSeq = 0;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

CoalescingFileWriter::CoalescingFileWriter(PathOf pathOf, Encode encode, QString failure)
    : m_state(std::make_unique<State>())
{
    m_state->pathOf = std::move(pathOf);
    m_state->encode = std::move(encode);
    m_state->failure = std::move(failure);
    // Whatever still waits reaches the disk before the app goes.
    if (QCoreApplication* app = QCoreApplication::instance())
        m_state->quitHook = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { flush(); });
}

CoalescingFileWriter::~CoalescingFileWriter()
{
    QObject::disconnect(m_state->quitHook);
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

void CoalescingFileWriter::save(const QString& key, std::any value)
{
    enqueue(key, std::move(value));
}

void CoalescingFileWriter::remove(const QString& key)
{
    enqueue(key, std::any());
}

void CoalescingFileWriter::enqueue(const QString& key, std::any value)
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        const quint64 seq = ++m_state->nextSeq;
        m_state->latest.insert(key, State::Latest{seq, value});
        m_state->jobs.push_back(State::Job{key, seq, std::move(value)});
        if (!m_state->thread.joinable())
            m_state->thread = std::thread([this] { run(); });
    }
    m_state->wake.notify_all();
}

std::optional<std::any> CoalescingFileWriter::pendingChange(const QString& key) const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    const auto it = m_state->latest.constFind(key);
    if (it == m_state->latest.constEnd())
        return std::nullopt;
    return it->value;
}

void CoalescingFileWriter::flush()
{
    std::unique_lock<std::mutex> guard(m_state->lock);
    m_state->idle.wait(guard, [this] { return m_state->jobs.empty() && !m_state->busy; });
}

void CoalescingFileWriter::run()
{
    State& s = *m_state;
    std::unique_lock<std::mutex> guard(s.lock);
    for (;;) {
        s.wake.wait(guard, [&s] { return s.stopping || !s.jobs.empty(); });
        if (s.jobs.empty()) {
            // Stopping with nothing left to write.
            return;
        }
        State::Job job = std::move(s.jobs.front());
        s.jobs.pop_front();
        const bool superseded = s.latest.value(job.key).seq != job.seq;
        s.busy = true;
        guard.unlock();

        if (!superseded) {
            if (const std::optional<QString> path = s.pathOf(job.key)) {
                if (!job.value.has_value()) {
                    ::unlink(QFile::encodeName(*path).constData());
                } else {
                    const FileResult result = AppPaths::writePrivateFile(*path, s.encode(job.value));
                    if (!result.ok)
                        qWarning("%s: %s", qPrintable(s.failure), qPrintable(result.error));
                }
            }
        }

        guard.lock();
        s.busy = false;
        if (s.latest.value(job.key).seq == job.seq)
            s.latest.remove(job.key);
        if (s.jobs.empty())
            s.idle.notify_all();
    }
}
