#pragma once

#include "platform/CloudFiles.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>

// A cloud drive for tests: records every download request, and brings a file down (writes it and
// removes its ".<name>.icloud" placeholder) a set time after it was asked for, on the shared
// (manual) scheduler. Files it was not told about never arrive. Installs itself for its lifetime.
class FakeCloudFiles final : public QObject, public CloudFiles
{
    Q_OBJECT
public:
    FakeCloudFiles();
    ~FakeCloudFiles() override;

    // Leaves path evicted: only its placeholder is on disk.
    static void evict(const QString& path);
    // The file at path arrives after delay once asked for, with content.
    void arriveAfter(const QString& path, std::chrono::milliseconds delay, const QByteArray& content);

    void startDownloading(const QString& path) override;
    QStringList requests() const { return m_requests; }

private:
    struct Arrival
    {
        std::chrono::milliseconds delay;
        QByteArray content;
    };
    QHash<QString, Arrival> m_arrivals;
    QStringList m_requests;
};
