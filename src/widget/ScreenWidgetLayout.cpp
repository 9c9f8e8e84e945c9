#include "widget/ScreenWidgetLayout.h"

#include "core/ShownTime.h"
#include "core/WireTime.h"
#include "widget/WidgetLinks.h"

#include <QLocale>

ScreenWidgetLayout ScreenWidgetLayout::make(const ScreenEntry& entry, WidgetFamily family)
{
    ScreenWidgetLayout l;
    l.family = family;
    l.screen = entry.screen;
    l.title = ::title(entry.screen).toUpper();
    l.online = entry.online;
    l.stack = entry.stack;
    l.link = screenLink(entry.screen);
    const bool small = family == WidgetFamily::small;
    if (!small) {
        if (entry.count)
            l.headerCount = QString::number(*entry.count) + QLatin1Char(' ') + entry.countLabel;
        if (entry.stale) {
            l.staleMark = *entry.stale == WireTime::distantPast()
                              ? QStringLiteral("Offline")
                              : ShownTime::time(entry.stale->toLocalTime().time());
        }
        if (entry.stack)
            l.position = QStringLiteral("%1/%2").arg(entry.stack->position).arg(entry.stack->total);
        if (entry.lines.isEmpty())
            l.empty = entry.empty;
        return l;
    }
    if (entry.count)
        l.bigNumber = QString::number(*entry.count);
    l.countLabel = entry.countLabel;
    if (!entry.lines.isEmpty())
        l.firstLine = entry.lines.first();
    else
        l.empty = entry.empty;
    l.firstLineMaxLines = entry.count ? 2 : 3;
    return l;
}

bool ScreenWidgetLayout::detailShows(const Line& line, WidgetFamily family)
{
    return family != WidgetFamily::medium && line.detail && !line.detail->isEmpty();
}

qreal ScreenWidgetLayout::lineHeight(const Line& line, WidgetFamily family)
{
    if (family == WidgetFamily::medium)
        return 21;
    return 24 + (detailShows(line, family) ? 16 : 0);
}

qreal ScreenWidgetLayout::headingHeight(WidgetFamily family, bool first)
{
    return (family == WidgetFamily::medium ? 20 : 23) + (first ? 0 : 3);
}

ScreenWidgetLayout::Fit ScreenWidgetLayout::fit(const QList<Line>& lines, WidgetFamily family, qreal height)
{
    Fit out;
    qreal running = 0;
    std::optional<QString> lastGroup;
    int shown = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines.at(i);
        // A line without a group neither gets a heading nor ends the group before it.
        const bool needsHeading = line.group && line.group != lastGroup;
        running += lineHeight(line, family);
        if (needsHeading)
            running += headingHeight(family, out.items.isEmpty());
        const qreal needed = running + (i != lines.size() - 1 ? kMoreHeight : 0);
        if (needed > height)
            break;
        if (needsHeading) {
            Item heading;
            heading.heading = line.group;
            heading.first = out.items.isEmpty();
            out.items.append(heading);
            lastGroup = line.group;
        }
        Item item;
        item.line = line;
        out.items.append(item);
        ++shown;
    }
    out.more = int(lines.size()) - shown;
    return out;
}
