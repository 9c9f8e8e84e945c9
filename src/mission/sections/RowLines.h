#pragma once

#include <QList>
#include <QString>

// What a plain list row shows, as lines of text from top to bottom, each in the look's type at a
// size, weight and tone; a line may carry a text right after its own (in another size and tone)
// and one at the row's trailing edge. The section models describe their rows this way and one
// painter draws them all, so the models stay free of the look while the look stays in one place.
struct RowLines
{
    // Colours by role; the look decides what each is.
    enum class Tone
    {
        primary,
        muted,
        secondary,
        warning,
        // Blue (pro) or phosphor (dos): a link-like label.
        accent,
    };

    struct Line
    {
        QString text;
        qreal size = 13;
        bool bold = false;
        bool italic = false;
        bool struck = false;
        Tone tone = Tone::primary;
        // 0: as many as the text needs.
        int maxLines = 0;
        // Right after the text on its first line.
        QString after;
        qreal afterSize = 10;
        Tone afterTone = Tone::secondary;
        // At the row's trailing edge, on the first line's baseline.
        QString trailing;
        qreal trailingSize = 10;
        Tone trailingTone = Tone::secondary;
        // A symbol before the text (an action's label), in the line's tone.
        QString symbol;
    };

    QList<Line> lines;
    // Space between the lines and above and below them.
    int spacing = 2;
    int padding = 8;
    // A column before the lines holding a glyph as written, in the muted tone.
    QString glyph;
    // A symbol at the trailing edge, in the secondary tone.
    QString trailingSymbol;
};
