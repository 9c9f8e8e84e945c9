#include "platform/LatestFileWriter.h"

#include "platform/AppPaths.h"

#include <mutex>

// The content still waiting for the disk, shared with the queued write that takes it.
struct LatestFileWriter::Newest
{
    std::mutex lock;
    Content content;
};

LatestFileWriter::LatestFileWriter(QString path)
    : m_path(std::move(path)), m_newest(std::make_shared<Newest>())
{}

LatestFileWriter::~LatestFileWriter()
{
    // What still waits is written before the writer goes.
    m_queue.flush();
}

void LatestFileWriter::write(Content content)
{
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(m_newest->lock);
        // A write still waiting takes the newer content when its turn comes.
        queued = static_cast<bool>(m_newest->content);
        m_newest->content = std::move(content);
    }
    if (queued)
        return;
    m_queue.post([newest = m_newest, path = m_path] {
        Content content;
        {
            std::lock_guard<std::mutex> guard(newest->lock);
            content = std::exchange(newest->content, nullptr);
        }
        if (!content)
            return;
        const FileResult result = AppPaths::writePrivateFile(path, content());
        if (!result.ok)
            qWarning("Could not save %s: %s", qUtf8Printable(path), qUtf8Printable(result.error));
    });
}

void LatestFileWriter::flush()
{
    m_queue.flush();
}
