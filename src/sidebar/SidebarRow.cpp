#include "sidebar/SidebarRow.h"

QString SidebarRow::title() const
{
    if (const Session* s = session())
        return s->title;
    if (const TerminalRef* t = terminal())
        return t->title;
    if (const MacSession* m = mac())
        return m->title;
    return text;
}

QDateTime SidebarRow::dateTime() const
{
    return date == kNoDate ? QDateTime() : QDateTime::fromMSecsSinceEpoch(date, Qt::UTC);
}

bool SidebarRow::inUse() const
{
    const MacSession* m = mac();
    return m && m->inUse;
}

namespace {

template <typename T> bool samePayload(const T* a, const T* b)
{
    if (a == b)
        return true;
    return a && b && *a == *b;
}

} // namespace

bool SidebarRow::sameFields(const SidebarRow& other) const
{
    return kind == other.kind && count == other.count && open == other.open && pinned == other.pinned &&
           draggable == other.draggable && date == other.date && text == other.text &&
           baseId == other.baseId && groupKey == other.groupKey && staleness == other.staleness;
}

bool SidebarRow::sameShownBesidesChat(const SidebarRow& other) const
{
    return samePayload(terminalRef, other.terminalRef) && samePayload(macRef, other.macRef) &&
           samePayload(usageRef, other.usageRef);
}

bool SidebarRow::sameShown(const SidebarRow& other) const
{
    return samePayload(sessionRef, other.sessionRef) && sameShownBesidesChat(other);
}

void SidebarRow::adoptSource(const SidebarRow& equal)
{
    source = equal.source;
    sessionRef = equal.sessionRef;
    terminalRef = equal.terminalRef;
    macRef = equal.macRef;
    usageRef = equal.usageRef;
}
