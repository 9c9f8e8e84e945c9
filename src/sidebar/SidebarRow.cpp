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

bool SidebarRow::inUse() const
{
    const MacSession* m = mac();
    return m && m->inUse;
}
