#include "core/ChatHistory.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// Writes history files in the background, one at a time, in the order they were asked for. Only
// the newest save of a file is written; older ones still waiting are skipped.
class HistoryWriter
{
public:
    ~HistoryWriter()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // messages: the list to write; none: delete the file.
    void enqueue(const QString& path, std::optional<QList<StreamMessage>> messages)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const quint64 seq = ++m_nextSeq;
            m_latest.insert(path, Latest{seq, messages});
            m_jobs.push_back(Job{path, seq, std::move(messages)});
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    // The newest save or delete of a file not yet on disk: found tells whether there is one.
    std::optional<QList<StreamMessage>> pending(const QString& path, bool* found)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_latest.constFind(path);
        *found = it != m_latest.constEnd();
        return *found ? it->messages : std::nullopt;
    }

    void flush()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_idle.wait(guard, [this] { return m_jobs.empty() && !m_busy; });
    }

private:
    struct Job
    {
        QString path;
        quint64 seq = 0;
        std::optional<QList<StreamMessage>> messages;
    };
    struct Latest
    {
        quint64 seq = 0;
        std::optional<QList<StreamMessage>> messages;
    };

    void run()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                // Stopping with nothing left to write.
                return;
            }
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            const bool superseded = m_latest.value(job.path).seq != job.seq;
            m_busy = true;
            guard.unlock();

            if (!superseded)
                write(job);

            guard.lock();
            m_busy = false;
            if (m_latest.value(job.path).seq == job.seq)
                m_latest.remove(job.path);
            if (m_jobs.empty())
                m_idle.notify_all();
        }
    }

    static void write(const Job& job)
    {
        if (!job.messages) {
            ::unlink(QFile::encodeName(job.path).constData());
            return;
        }
        const FileResult result =
            AppPaths::writePrivateFile(job.path, StreamMessage::listToJson(*job.messages));
        if (!result.ok)
            qWarning("Could not save a chat history: %s", qPrintable(result.error));
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    QHash<QString, Latest> m_latest;
    quint64 m_nextSeq = 0;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

HistoryWriter& writer()
{
    static HistoryWriter instance;
    static const bool hooked = [] {
        // Whatever is still waiting reaches the disk before the app goes.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { ChatHistory::flush(); });
        return true;
    }();
    Q_UNUSED(hooked);
    return instance;
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

std::optional<QString> historyDir()
{
    const QString dir = AppPaths::appDataDir() + QStringLiteral("/history");
    if (!AppPaths::ensurePrivateDir(dir).ok)
        return std::nullopt;
    return dir;
}

std::optional<QString> historyPath(const QString& chatKey)
{
    const auto name = ChatHistory::fileName(chatKey);
    if (!name)
        return std::nullopt;
    const auto dir = historyDir();
    if (!dir)
        return std::nullopt;
    return *dir + QLatin1Char('/') + *name;
}

QList<StreamMessage> newest(const QList<StreamMessage>& messages)
{
    if (messages.size() <= ChatHistory::kLimit)
        return messages;
    return messages.mid(messages.size() - ChatHistory::kLimit);
}
} // namespace

namespace ChatHistory {
std::optional<QString> fileName(const QString& chatKey)
{
    if (hasControlCharacter(chatKey))
        return std::nullopt;
    QString name = chatKey;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name += QStringLiteral(".json");
    if (name.toUtf8().size() > 255)
        return std::nullopt;
    return name;
}

void flush()
{
    writer().flush();
}

void load(const QString& chatKey, QObject* context, Loaded done)
{
    // Its own small pool, so that a history a user opens never waits behind other background work.
    static QThreadPool* const readers = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(2);
        return pool;
    }();
    // Made here, on the caller's thread, before the read runs: the writer sees the caller's saves.
    writer();
    // The answer goes to the application object, which outlives every screen, and from there to
    // done only while the context still lives.
    readers->start([chatKey, context = QPointer<QObject>(context), done = std::move(done)] {
        QList<StreamMessage> messages = loadHistory(chatKey);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [context, done, messages = std::move(messages)] {
                if (context && done)
                    done(messages);
            },
            Qt::QueuedConnection);
    });
}
} // namespace ChatHistory

std::optional<QUrl> historyURL(const QString& chatKey)
{
    const auto path = historyPath(chatKey);
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

void saveHistory(const QList<StreamMessage>& messages, const QString& chatKey)
{
    const auto path = historyPath(chatKey);
    if (!path)
        return;
    writer().enqueue(*path, newest(messages));
}

QList<StreamMessage> loadHistory(const QString& chatKey)
{
    const auto path = historyPath(chatKey);
    if (!path)
        return {};
    bool waiting = false;
    auto pending = writer().pending(*path, &waiting);
    if (waiting)
        return pending.value_or(QList<StreamMessage>());

    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return StreamMessage::listFromJson(file.readAll()).value_or(QList<StreamMessage>());
}

void deleteHistory(const QString& chatKey)
{
    const auto path = historyPath(chatKey);
    if (!path)
        return;
    writer().enqueue(*path, std::nullopt);
}
