#include "platform/LinkInbox.h"

#include "platform/AnswerLater.h"
#include "platform/LocalSocketPath.h"
#include "platform/UnixSocket.h"

#include <QLockFile>
#include <QThread>

#include <unistd.h>

namespace {

// A link is short; a peer sending more than this is not one of ours.
constexpr qsizetype kMaxMessage = 64 * 1024;
constexpr int kWaitMs = 1000;
// A primary that has just taken the lock may need a moment before it listens.
constexpr int kForwardAttempts = 10;
constexpr int kForwardPauseMs = 50;

QByteArray messageFor(const QUrl& link)
{
    if (link.isEmpty())
        return QByteArrayLiteral("activate\n");
    return QByteArrayLiteral("open ") + link.toEncoded(QUrl::FullyEncoded) + '\n';
}

} // namespace

LinkInbox::LinkInbox(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

LinkInbox::~LinkInbox() = default;

QString LinkInbox::defaultName()
{
    return QStringLiteral("dunmere-links-") + QString::number(::getuid());
}

QUrl LinkInbox::linkFromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments[i], QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(QLatin1String("tarnvales"), Qt::CaseInsensitive) == 0)
            return url;
    }
    return {};
}

LinkInbox::Claim LinkInbox::claim(const QUrl& link)
{
    const QString path = LocalSocketPath::forName(m_name);
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // The lock is held as long as the primary lives, however long that is; a lock left by an
    // instance that died is recognised by its process id and taken over.
    lock->setStaleLockTime(0);
    if (!path.isEmpty() && lock->tryLock(0)) {
        m_lock = std::move(lock);
        // One message per connection.
        m_server = std::make_unique<UnixSocketServer>(kMaxMessage, [this](const QByteArray& message) {
            receive(message);
            return UnixSocketServer::AfterLine::close;
        });
        // Holding the lock, any socket file left there belongs to an instance that is gone.
        m_server->listen(path);
    } else if (!path.isEmpty() && lock->error() == QLockFile::LockFailedError) {
        return forward(path, link) ? Claim::forwarded : Claim::unreachable;
    }
    // Without a private folder or a lock at all, running without the inbox beats not running.

    if (!link.isEmpty())
        answerLater(this, [this, link] { Q_EMIT linkReceived(link); });
    return Claim::primary;
}

bool LinkInbox::deliver(const QUrl& link, const QString& name)
{
    const QString path = LocalSocketPath::forName(name);
    // One attempt: a running instance listens from its start, and the caller has another way to
    // open the link when none does.
    return !link.isEmpty() && !path.isEmpty() && UnixSocket::sendAll(path, messageFor(link), kWaitMs);
}

bool LinkInbox::isListening() const
{
    return m_server && m_server->isListening();
}

bool LinkInbox::forward(const QString& path, const QUrl& link)
{
    const QByteArray message = messageFor(link);
    for (int attempt = 0; attempt < kForwardAttempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kForwardPauseMs);
        if (UnixSocket::sendAll(path, message, kWaitMs))
            return true;
    }
    return false;
}

void LinkInbox::receive(const QByteArray& message)
{
    if (message == "activate") {
        Q_EMIT activateRequested();
        return;
    }
    if (!message.startsWith("open "))
        return;
    const QUrl url = QUrl::fromEncoded(message.mid(5), QUrl::StrictMode);
    if (url.isValid() && !url.isEmpty())
        Q_EMIT linkReceived(url);
}
