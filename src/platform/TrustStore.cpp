#include "platform/TrustStore.h"

#include "platform/OffThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>

#include <atomic>
#include <mutex>

namespace {

// The system's own authorities, which TLS already trusts: Debian's bundle and the folders Qt reads
// on demand. Naming them again (as many shells do) adds nothing and must cost nothing.
bool isSystemFile(const QString& path)
{
    return QFileInfo(path).canonicalFilePath() == QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

bool isSystemDirectory(const QString& dir)
{
    static const QStringList system{QStringLiteral("/etc/ssl/certs"), QStringLiteral("/usr/lib/ssl/certs"),
                                    QStringLiteral("/usr/local/ssl/certs"), QStringLiteral("/etc/ssl")};
    return system.contains(QFileInfo(dir).canonicalFilePath());
}

QString namedFile()
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    return file.isEmpty() || isSystemFile(file) ? QString() : file;
}

QStringList namedDirectories()
{
    QStringList dirs;
    for (const QString& dir : qEnvironmentVariable("SSL_CERT_DIR").split(u':', Qt::SkipEmptyParts)) {
        if (!isSystemDirectory(dir))
            dirs.append(dir);
    }
    return dirs;
}

void addFile(const QString& path, QList<QSslCertificate>& out)
{
    if (QFileInfo(path).isFile())
        out.append(QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
}

void addDirectory(const QString& dir, QList<QSslCertificate>& out)
{
    // OpenSSL's own folders hold hashed links to the certificates; every readable file counts.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries)
        addFile(entry.absoluteFilePath(), out);
}

// Callers waiting for a background addition, and whether one runs.
struct Settling
{
    std::mutex lock;
    bool running = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

Settling& settling()
{
    static Settling instance;
    return instance;
}

void runLater(QObject* context, std::function<void()> done)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context = QPointer<QObject>(context), done = std::move(done)] {
            if (context && done)
                done();
        },
        Qt::QueuedConnection);
}

// On the main thread: the addition ended; everyone waiting goes on.
void settled()
{
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
    {
        std::lock_guard<std::mutex> guard(settling().lock);
        settling().running = false;
        waiting.swap(settling().waiting);
    }
    for (const auto& [context, done] : waiting) {
        if (context && done)
            done();
    }
}

} // namespace

namespace TrustStore {

QList<QSslCertificate> environmentCertificates()
{
    QList<QSslCertificate> found;
    if (const QString file = namedFile(); !file.isEmpty())
        addFile(file, found);
    for (const QString& dir : namedDirectories())
        addDirectory(dir, found);
    found.removeIf([](const QSslCertificate& c) { return c.isNull(); });
    return found;
}

int addEnvironmentCertificates()
{
    const QList<QSslCertificate> named = environmentCertificates();
    if (named.isEmpty())
        return 0;
    // Naming any authority ends Qt's loading of the system's on demand, so the system's are named
    // too: the variables add to the store, they never replace it.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> all = config.caCertificates();
    QSet<QByteArray> known;
    for (const QSslCertificate& c : std::as_const(all))
        known.insert(c.digest(QCryptographicHash::Sha256));
    int added = 0;
    const auto add = [&](const QSslCertificate& c, bool count) {
        const QByteArray digest = c.digest(QCryptographicHash::Sha256);
        if (known.contains(digest))
            return;
        known.insert(digest);
        all.append(c);
        if (count)
            ++added;
    };
    for (const QSslCertificate& c : QSslConfiguration::systemCaCertificates())
        add(c, false);
    for (const QSslCertificate& c : named)
        add(c, true);
    config.setCaCertificates(all);
    QSslConfiguration::setDefaultConfiguration(config);
    return added;
}

void addEnvironmentCertificatesInBackground()
{
    if (namedFile().isEmpty() && namedDirectories().isEmpty())
        return;
    {
        std::lock_guard<std::mutex> guard(settling().lock);
        if (settling().running)
            return;
        settling().running = true;
    }
    OffThread::run(
        QCoreApplication::instance(), [] { addEnvironmentCertificates(); }, [] { settled(); });
}

bool isSettled()
{
    std::lock_guard<std::mutex> guard(settling().lock);
    return !settling().running;
}

void whenSettled(QObject* context, std::function<void()> done)
{
    {
        std::lock_guard<std::mutex> guard(settling().lock);
        if (settling().running) {
            settling().waiting.append({QPointer<QObject>(context), std::move(done)});
            return;
        }
    }
    runLater(context, std::move(done));
}

} // namespace TrustStore
