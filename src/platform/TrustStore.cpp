#include "platform/TrustStore.h"

#include "platform/AnswerLater.h"
#include "platform/NetworkWire.h"
#include "platform/OffThread.h"
#include "platform/PendingWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

void addFile(NetworkWire& wire, const QString& path, QList<QByteArray>& out)
{
    if (QFileInfo(path).isFile())
        out.append(wire.certificatesIn(path));
}

void addDirectory(NetworkWire& wire, const QString& dir, QList<QByteArray>& out)
{
    // OpenSSL's own folders hold hashed links to the certificates; every readable file counts.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries)
        addFile(wire, entry.absoluteFilePath(), out);
}

// Callers waiting for a background addition, and whether one runs.
struct Settling
{
    std::mutex lock;
    bool running = false;
    PendingWork waiting;
};

Settling& settling()
{
    static Settling instance;
    return instance;
}

// On the main thread: the addition ended; everyone waiting goes on.
void settled()
{
    PendingWork waiting;
    {
        std::lock_guard<std::mutex> guard(settling().lock);
        settling().running = false;
        waiting = settling().waiting.take();
    }
    waiting.run();
}

} // namespace

namespace TrustStore {

QList<QByteArray> environmentCertificates()
{
    QList<QByteArray> found;
    const QString file = namedFile();
    const QStringList dirs = namedDirectories();
    if (file.isEmpty() && dirs.isEmpty())
        return found;
    NetworkWire* wire = NetworkWire::loaded();
    if (!wire)
        return found;
    if (!file.isEmpty())
        addFile(*wire, file, found);
    for (const QString& dir : dirs)
        addDirectory(*wire, dir, found);
    return found;
}

int addEnvironmentCertificates()
{
    const QList<QByteArray> named = environmentCertificates();
    NetworkWire* wire = named.isEmpty() ? nullptr : NetworkWire::loaded();
    return wire ? wire->trust(named) : 0;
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
    // TLS already waits from here on; the files are read once the network module may be loaded.
    NetworkWire::whenReady(QCoreApplication::instance(), [] {
        OffThread::run(
            QCoreApplication::instance(), [] { addEnvironmentCertificates(); }, [] { settled(); });
    });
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
            settling().waiting.add(context, std::move(done));
            return;
        }
    }
    answerLater(context, [done = std::move(done)] {
        if (done)
            done();
    });
}

} // namespace TrustStore
