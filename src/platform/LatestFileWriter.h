#pragma once

#include "platform/SerialQueue.h"

#include <QString>

#include <functional>
#include <memory>

// Keeps one private file up to date behind the caller (an OffThread::SerialQueue), so that the
// caller's thread never waits for the disk. Each write hands over a function that makes the file's
// whole content; it runs on a pool thread, and a write handed over while another still waits replaces it, so
// only the newest content reaches the disk. The file is replaced atomically with mode 0600
// (AppPaths::writePrivateFile). flush() and the destructor wait until the newest content is on
// disk.
class LatestFileWriter
{
public:
    using Content = std::function<QByteArray()>;

    explicit LatestFileWriter(QString path);
    ~LatestFileWriter();
    LatestFileWriter(const LatestFileWriter&) = delete;
    LatestFileWriter& operator=(const LatestFileWriter&) = delete;

    const QString& path() const { return m_path; }

    // Returns at once.
    void write(Content content);
    // Waits until every write handed over so far is on disk (or has failed, which is logged).
    void flush();

private:
    struct Newest;

    const QString m_path;
    std::shared_ptr<Newest> m_newest;
    // Last, so that it waits for the writes before anything they use goes.
    OffThread::SerialQueue m_queue;
};
