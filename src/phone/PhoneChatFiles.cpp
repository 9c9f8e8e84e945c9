#include "phone/PhoneChatFiles.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// Writes the files one at a time in the order asked for; a save that a newer save or removal of
// the same file replaced while it waited is skipped.
class ChatWriter
{
public:
    ~ChatWriter()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // history: what to write; none: remove the file.
    void enqueue(const QString& name, std::optional<QJsonArray> history)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const quint64 seq = ++m_nextSeq;
            m_latest.insert(name, Latest{seq, history});
            m_jobs.push_back(Job{name, seq, std::move(history)});
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    // The newest save or removal of a file not yet on disk, when there is one.
    std::optional<std::optional<QJsonArray>> pending(const QString& name)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_latest.constFind(name);
        if (it == m_latest.constEnd())
            return std::nullopt;
        return it->history;
    }

    void flush()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_idle.wait(guard, [this] { return m_jobs.empty() && !m_busy; });
    }

private:
    struct Job
    {
        QString name;
        quint64 seq = 0;
        std::optional<QJsonArray> history;
    };
    struct Latest
    {
        quint64 seq = 0;
        std::optional<QJsonArray> history;
    };

    void run()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            const bool superseded = m_latest.value(job.name).seq != job.seq;
            m_busy = true;
            guard.unlock();

            if (!superseded)
                write(job);

            guard.lock();
            m_busy = false;
            if (m_latest.value(job.name).seq == job.seq)
                m_latest.remove(job.name);
            if (m_jobs.empty())
                m_idle.notify_all();
        }
    }

    static void write(const Job& job)
    {
        const std::optional<QString> dir = PhoneChatFiles::folder();
        if (!dir)
            return;
        const QString path = *dir + QLatin1Char('/') + job.name;
        if (!job.history) {
            ::unlink(QFile::encodeName(path).constData());
            return;
        }
        // Serialised here, not on the main thread: the history holds every image of the chat.
        const FileResult result =
            AppPaths::writePrivateFile(path, QJsonDocument(*job.history).toJson(QJsonDocument::Compact));
        if (!result.ok)
            qWarning("Could not save a phone chat: %s", qPrintable(result.error));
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

ChatWriter& writer()
{
    static ChatWriter instance;
    static const bool hooked = [] {
        // Whatever still waits reaches the disk before the app goes.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { PhoneChatFiles::flush(); });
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

QJsonArray parse(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return {};
    const QJsonArray array = document.array();
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return {};
    }
    return array;
}

} // namespace

namespace PhoneChatFiles {

std::optional<QString> fileName(const QString& sessionId)
{
    if (hasControlCharacter(sessionId))
        return std::nullopt;
    QString name = sessionId;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name += QStringLiteral(".json");
    if (name.toUtf8().size() > 255)
        return std::nullopt;
    return name;
}

std::optional<QString> folder()
{
    const QString dir = AppPaths::appDataDir() + QStringLiteral("/phone-chats");
    if (!AppPaths::ensurePrivateDir(dir).ok)
        return std::nullopt;
    return dir;
}

void save(const QString& sessionId, const QJsonArray& history)
{
    if (const std::optional<QString> name = fileName(sessionId))
        writer().enqueue(*name, history);
}

void remove(const QString& sessionId)
{
    if (const std::optional<QString> name = fileName(sessionId))
        writer().enqueue(*name, std::nullopt);
}

QJsonArray loadNow(const QString& sessionId)
{
    const std::optional<QString> name = fileName(sessionId);
    if (!name)
        return {};
    if (const auto pending = writer().pending(*name))
        return pending->value_or(QJsonArray());
    const QString dir = AppPaths::appDataDir() + QStringLiteral("/phone-chats");
    QFile file(dir + QLatin1Char('/') + *name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

void load(const QString& sessionId, QObject* context, std::function<void(const QJsonArray&)> done)
{
    auto* watcher = new QFutureWatcher<QJsonArray>();
    QObject::connect(watcher, &QFutureWatcher<QJsonArray>::finished, watcher,
                     [watcher] { watcher->deleteLater(); });
    QPointer<QObject> guard(context);
    QObject::connect(watcher, &QFutureWatcher<QJsonArray>::finished, context, [watcher, guard, done] {
        if (guard)
            done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([sessionId] { return loadNow(sessionId); }));
}

void flush()
{
    writer().flush();
}

} // namespace PhoneChatFiles
