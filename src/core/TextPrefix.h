#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>

// How many characters two texts share at their start. The texts kept from one snapshot of a growing
// reply to the next are compared whole on every frame: compared a block of memory at a time, the
// comparison costs little beside the rest of a frame.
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
