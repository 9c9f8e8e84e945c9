#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

// Splits a body that arrives in chunks into its lines, as server-sent events end them: at a line
// feed, a carriage return, or the two together (also when a chunk ends between them). Lines are
// handed over without their break, and as views into the chunk wherever they lie whole inside it.
class SseLines
{
public:
    // Calls onLine(QByteArrayView) for every line the chunk completes.
    template <typename OnLine> void feed(QByteArrayView chunk, OnLine&& onLine)
    {
        const char* at = chunk.data();
        const char* const end = at + chunk.size();
        if (m_afterCr && at != end) {
            // The line feed of a break whose carriage return ended the last chunk.
            if (*at == '\n')
                ++at;
            m_afterCr = false;
        }
        while (at != end) {
            const char* brk = findBreak(at, end);
            if (brk == end) {
                m_pending.append(at, end - at);
                return;
            }
            if (m_pending.isEmpty()) {
                onLine(QByteArrayView(at, brk - at));
            } else {
                m_pending.append(at, brk - at);
                onLine(QByteArrayView(m_pending));
                m_pending.clear();
            }
            at = brk + 1;
            if (*brk == '\r') {
                if (at == end)
                    m_afterCr = true;
                else if (*at == '\n')
                    ++at;
            }
        }
    }

    // The end of the body: a last line without a break is a line too.
    template <typename OnLine> void finish(OnLine&& onLine)
    {
        m_afterCr = false;
        if (m_pending.isEmpty())
            return;
        const QByteArray last = std::move(m_pending);
        m_pending.clear();
        onLine(QByteArrayView(last));
    }

private:
    static const char* findBreak(const char* at, const char* end)
    {
        // Line feeds end nearly every line; carriage returns are looked for only up to the first.
        const auto* lf = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        const char* limit = lf ? lf : end;
        const auto* cr = static_cast<const char*>(std::memchr(at, '\r', size_t(limit - at)));
        return cr ? cr : limit;
    }

    QByteArray m_pending;
    bool m_afterCr = false;
};
