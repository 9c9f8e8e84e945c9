#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Keeps one private file up to date from a thread of its own, so that the caller's thread never
// waits for the disk. Each write hands over a function that makes the file's whole content; it runs
// on the writer's thread, and a write handed over while another still waits replaces it, so only
// the newest content reaches the disk. The file is replaced atomically with mode 0600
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

    // Returns at once; the thread is started on the first write.
    void write(Content content);
    // Waits until every write handed over so far is on disk (or has failed, which is logged).
    void flush();

private:
    void run();

    const QString m_path;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    Content m_next;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
