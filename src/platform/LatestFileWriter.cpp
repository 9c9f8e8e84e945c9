#include "platform/LatestFileWriter.h"

#include "platform/AppPaths.h"

LatestFileWriter::LatestFileWriter(QString path) : m_path(std::move(path)) {}

LatestFileWriter::~LatestFileWriter()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The thread writes what still waits before it ends.
    if (m_thread.joinable())
        m_thread.join();
}

void LatestFileWriter::write(Content content)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_next = std::move(content);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void LatestFileWriter::flush()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_idle.wait(guard, [this] { return !m_next && !m_busy; });
}

void LatestFileWriter::run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stopping || m_next; });
        if (!m_next)
            return; // stopping, nothing left to write
        Content content = std::move(m_next);
        m_next = nullptr;
        m_busy = true;
        guard.unlock();

        const FileResult result = AppPaths::writePrivateFile(m_path, content());

        guard.lock();
        m_busy = false;
        if (!result.ok)
            qWarning("Could not save %s: %s", qUtf8Printable(m_path), qUtf8Printable(result.error));
        if (!m_next)
            m_idle.notify_all();
    }
}
