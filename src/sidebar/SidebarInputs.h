#pragma once

#include "core/HomeBase.h"
#include "core/MacSession.h"
#include "core/Session.h"
#include "main/TerminalRef.h"
#include "main/Usage.h"

#include <QHash>
#include <QList>
#include <QString>

// What the main window hands the sidebar on every change: every chat (of every base and of the
// phone) in the window's order, the listed bases in the user's order, the agent sessions and the
// last usage report of each base, and the open shells. The sidebar only reads them.
struct SidebarInputs
{
    QList<Session> sessions;
    QList<HomeBase> bases;
    QHash<QString, QList<MacSession>> macSessions;
    QHash<QString, Usage> usage;
    QList<TerminalRef> terminals;
};
