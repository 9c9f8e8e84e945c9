#include "session/StreamedReply.h"

#include "platform/LargeBuffers.h"

namespace {

// A reply this long has each of its frames read, decoded and cleaned in buffers of megabytes.
constexpr qsizetype kLargeReply = 256 * 1024;

} // namespace

StreamedReply::StreamedReply() = default;

StreamedReply::~StreamedReply() = default;

std::optional<ReplyMerge> StreamedReply::merge(const QList<StreamMessage>& messages, const QString& snapshot,
                                               const QList<QByteArray>& images, const TextRevision& revision)
{
    std::optional<ReplyMerge> merged = ReplyMerge::apply(messages, snapshot, images, &m_merge, revision);
    // A merge that made no reply (nothing after the user's words yet) leaves the frame as it was.
    if (!merged || merged->messages.size() <= merged->unchanged ||
        merged->messages.last().role != MessageRole::stdout)
        return merged;
    const StreamMessage& reply = merged->messages.last();
    // The merge's text is shown cleaned, as a reply from the history is; each step told by the one
    // before how much of its text stayed.
    // The frame's text, decoded whole, is the largest buffer of a frame; the socket's own decoding
    // grows its copy of it by doubling.
    if (reply.text.size() >= kLargeReply)
        keepHeapReady(std::size_t(reply.text.size()) * sizeof(QChar) * 2);
    const QString& shown = m_cleanup.clean(reply.text, m_merge.revision(reply.text));
    m_blocks.parse(shown, m_cleanup.revision(shown));
    ++m_frame.number;
    m_frame.message = reply.id;
    m_frame.text = shown;
    m_frame.kept = m_cleanup.kept();
    m_frame.keptBlocks = m_blocks.kept();
    return merged;
}
