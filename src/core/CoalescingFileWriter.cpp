#include "core/CoalescingFileWriter.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <mutex>

#include <unistd.h>

struct CoalescingFileWriter::State
{
    struct Latest
    {
        quint64 seq = 0;
        std::any value; // empty: remove the file
    };

    PathOf pathOf;
    Encode encode;
    QString failure;
    QMetaObject::Connection quitHook;

    mutable std::mutex lock;
    QHash<QString, Latest> latest;
    quint64 nextSeq = 0;

    // Carries out one change unless a newer one of the same key waits behind it.
    void write(const QString& key, quint64 seq, const std::any& value);
};

CoalescingFileWriter::CoalescingFileWriter(PathOf pathOf, Encode encode, QString failure)
    : m_state(std::make_shared<State>())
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
    // What still waits is written before the writer goes.
    m_queue.flush();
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
    quint64 seq = 0;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        seq = ++m_state->nextSeq;
        m_state->latest.insert(key, State::Latest{seq, value});
    }
    m_queue.post([state = m_state, key, seq, value = std::move(value)] { state->write(key, seq, value); });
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
    m_queue.flush();
}

void CoalescingFileWriter::State::write(const QString& key, quint64 seq, const std::any& value)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (latest.value(key).seq != seq)
            return; // superseded
    }
    if (const std::optional<QString> path = pathOf(key)) {
        if (!value.has_value()) {
            ::unlink(QFile::encodeName(*path).constData());
        } else {
            const FileResult result = AppPaths::writePrivateFile(*path, encode(value));
            if (!result.ok)
                qWarning("%s: %s", qPrintable(failure), qPrintable(result.error));
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    if (latest.value(key).seq == seq)
        latest.remove(key);
}
