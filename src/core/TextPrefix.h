#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cstring>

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

// Makes kept equal to text, given that their first `same` characters are equal already: only what
// follows is rewritten, and kept stays its own copy, never shared with text, so that the next call
// changes it in place.
inline void keepCopy(QString& kept, const QString& text, qsizetype same)
{
    kept.truncate(same);
    kept.append(QStringView(text).sliced(same));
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
inline qsizetype keptPrefix(QStringView text, const TextRevision& revision, QStringView last, quint64 lastId)
{
    if (revision.id != 0 && revision.previous != 0 && revision.previous == lastId &&
        revision.previousSize == last.size() && revision.kept >= 0 && revision.kept <= text.size() &&
        revision.kept <= last.size())
        return revision.kept;
    return commonPrefix(text, last);
}

// The revision a step gave its own output, for a caller asking about text: known only when text is
// that output itself (its very storage), unknown for any other text.
inline TextRevision revisionOfOwn(const QString& text, const QString& own, const TextRevision& revision)
{
    return text.constData() == own.constData() && text.size() == own.size() ? revision : TextRevision();
}
