#include "sidebar/AgentRow.h"

#include "core/LocalBase.h"

QString AgentRow::id() const
{
    if (kind == Kind::chat)
        return chatRowId(session);
    return QStringLiteral("term:") + shellKey(terminal);
}

QString shellKey(const TerminalRef& terminal)
{
    return terminal.baseId + u'/' + terminal.id;
}

QString chatRowId(const Session& s)
{
    // Built in one go: the sidebar makes one for every chat on every change.
    if (s.baseId == LocalBase::macId())
        return QStringLiteral("chat:") + s.remoteId;
    return QStringLiteral("chat:") + s.baseId + u'/' + s.remoteId;
}
