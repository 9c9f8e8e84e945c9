#pragma once

#include "widget/ScreenEntry.h"
#include "widget/WidgetFamily.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What the screen widget view shows of an entry in one family, before any drawing: the header's
// parts, the small family's number and line, and for the larger families the rows that fit the
// height left for them, under their group headings, with a tail counting the rest.
struct ScreenWidgetLayout
{
    // One row of the row list: a group heading or a line.
    struct Item
    {
        QUuid id = QUuid::createUuid();
        std::optional<QString> heading;
        std::optional<Line> line;
        // A heading that opens the list (no space above it).
        bool first = false;
    };
    struct Fit
    {
        QList<Item> items;
        // How many lines were left out ("+ n more").
        int more = 0;
    };

    WidgetFamily family = WidgetFamily::small;
    Screen screen = Screen::today;
    // The title as the header shows it, upper-cased.
    QString title;
    // "<count> <label>"; not in the small family.
    std::optional<QString> headerCount;
    bool online = false;
    // "Offline" for a stale time in the distant past, else its time of day; not in the small family.
    std::optional<QString> staleMark;
    std::optional<StackNav> stack;
    // "<position>/<total>"; not in the small family.
    std::optional<QString> position;

    // Small family: the big number under the header, then the first line's title (3 lines at most
    // without a count, else 2) or the empty text.
    std::optional<QString> bigNumber;
    QString countLabel;
    std::optional<Line> firstLine;
    int firstLineMaxLines = 2;

    // Larger families: the empty text when there are no lines.
    std::optional<QString> empty;
    // Where a tap outside the arrows goes: the screen's link.
    QString link;

    static ScreenWidgetLayout make(const ScreenEntry& entry, WidgetFamily family);

    // Whether a line shows its detail in the family.
    static bool detailShows(const Line& line, WidgetFamily family);
    // The lines that fit into height, with their headings.
    static Fit fit(const QList<Line>& lines, WidgetFamily family, qreal height);
    // The height one item takes in the family, as the fitting counts it.
    static qreal lineHeight(const Line& line, WidgetFamily family);
    static qreal headingHeight(WidgetFamily family, bool first);
    // Room kept for the "+ n more" tail.
    static constexpr qreal kMoreHeight = 16;
};
