#include "support/FakeCloudFiles.h"

#include "platform/Scheduler.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString placeholderOf(const QString& path)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".icloud");
}

} // namespace

FakeCloudFiles::FakeCloudFiles()
{
    CloudFiles::setShared(this);
}

FakeCloudFiles::~FakeCloudFiles()
{
    CloudFiles::setShared(nullptr);
}

void FakeCloudFiles::evict(const QString& path)
{
    QFile::remove(path);
    QFile placeholder(placeholderOf(path));
    if (placeholder.open(QIODevice::WriteOnly))
        placeholder.write("bplist");
}

void FakeCloudFiles::arriveAfter(const QString& path, std::chrono::milliseconds delay,
                                 const QByteArray& content)
{
    m_arrivals.insert(path, {delay, content});
}

void FakeCloudFiles::startDownloading(const QString& path)
{
    m_requests.append(path);
    const auto arrival = m_arrivals.constFind(path);
    if (arrival == m_arrivals.constEnd())
        return;
    const QByteArray content = arrival->content;
    Scheduler::shared().after(arrival->delay, this, [path, content] {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        QFile::remove(placeholderOf(path));
    });
}
