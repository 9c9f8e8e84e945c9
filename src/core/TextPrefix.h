#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

// How many characters two texts share at their start. A text kept from one snapshot of a growing
// reply to the next is compared whole with the new one where the step before cannot say how much it
// kept: compared a block of memory at a time, the comparison costs little beside the rest of a frame.
inline qsizetype commonPrefix(QStringView a, QStringView b)
{
    constexpr qsizetype kBlock = 1024;
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype at = 0;
    while (at + kBlock <= common &&
           std::memcmp(a.data() + at, b.data() + at, size_t(kBlock) * sizeof(QChar)) == 0)
        at += kBlock;
    return std::mismatch(a.data() + at, a.data() + common, b.data() + at).first - a.data();
}

// A copy of a growing reply kept from one snapshot to the next only to tell how much of the next one
// is the same. It is held in pieces of a fixed size: it grows a piece at a time, where one block of
// memory would now and then be moved whole into a larger one, every page of it touched in one frame.
// It is its own copy, never shared with the text it was made from, so that whoever owns that text
// changes it in place.
class KeptText
{
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear()
    {
        m_pieces.clear();
        m_size = 0;
    }
    // Makes it equal to text, given that their first `same` characters are equal already: only what
    // follows is rewritten.
    void assign(QStringView text, qsizetype same)
    {
        same = std::min({same, m_size, text.size()});
        for (qsizetype at = same; at < text.size();) {
            const size_t piece = size_t(at / kPiece);
            if (piece == m_pieces.size())
                m_pieces.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(kPiece)));
            const qsizetype offset = at % kPiece;
            const qsizetype count = std::min(kPiece - offset, text.size() - at);
            std::memcpy(m_pieces[piece].get() + offset, text.data() + at, size_t(count) * sizeof(char16_t));
            at += count;
        }
        m_size = text.size();
        // Pieces past the end go: a shorter text is mostly another reply.
        m_pieces.resize(size_t((m_size + kPiece - 1) / kPiece));
    }
    // How many characters it shares with text at its start.
    qsizetype commonPrefix(QStringView text) const;
    QString toString() const
    {
        QString out;
        out.reserve(m_size);
        for (qsizetype at = 0; at < m_size; at += kPiece)
            out.append(QStringView(m_pieces[size_t(at / kPiece)].get(), std::min(kPiece, m_size - at)));
        return out;
    }

private:
    static constexpr qsizetype kPiece = 16 * 1024;
    std::vector<std::unique_ptr<char16_t[]>> m_pieces;
    qsizetype m_size = 0;
};

inline qsizetype KeptText::commonPrefix(QStringView text) const
{
    const qsizetype common = std::min(m_size, text.size());
    for (qsizetype at = 0; at < common; at += kPiece) {
        const qsizetype count = std::min(kPiece, common - at);
        const qsizetype same =
            ::commonPrefix(QStringView(m_pieces[size_t(at / kPiece)].get(), count), text.sliced(at, count));
        if (same < count)
            return at + same;
    }
    return common;
}

// Which text of a growing reply a step of its path gave out, and how it stands to the one the step
// gave out before: its first `kept` characters are those of text number `previous`, which was
// `previousSize` long. Each step reads the reply after the step before it and so needs to know where
// its new input first differs from its last; told this, it skips comparing the two whole. Numbers
// are never reused in the process, so the next step takes `kept` on trust only when its last input
// bore number `previous` and had that size; a text it did not see (a snapshot skipped, another
// stream, a revision of unknown origin) is compared whole.
struct TextRevision
{
    quint64 id = 0; // 0: unknown, nothing is taken on trust
    quint64 previous = 0;
    qsizetype previousSize = 0;
    qsizetype kept = 0;

    // A fresh number.
    static quint64 next()
    {
        static std::atomic<quint64> last{0};
        return ++last;
    }
    // The revision after `before`, sharing `kept` characters with it.
    static TextRevision after(const TextRevision& before, qsizetype beforeSize, qsizetype kept)
    {
        return {next(), before.id, beforeSize, kept};
    }
};

// How many characters text shares at its start with last, the input before it (numbered lastId):
// the revision's word when it speaks of last, else a comparison of the two.
inline qsizetype keptPrefix(QStringView text, const TextRevision& revision, const KeptText& last,
                            quint64 lastId)
{
    if (revision.id != 0 && revision.previous != 0 && revision.previous == lastId &&
        revision.previousSize == last.size() && revision.kept >= 0 && revision.kept <= text.size() &&
        revision.kept <= last.size())
        return revision.kept;
    return last.commonPrefix(text);
}

// The revision a step gave its own output, for a caller asking about text: known only when text is
// that output itself (its very storage), unknown for any other text.
inline TextRevision revisionOfOwn(const QString& text, const QString& own, const TextRevision& revision)
{
    return text.constData() == own.constData() && text.size() == own.size() ? revision : TextRevision();
}
