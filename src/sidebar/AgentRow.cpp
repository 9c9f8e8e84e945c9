#include "sidebar/AgentRow.h"

QString AgentRow::id() const
{
    if (kind == Kind::chat)
        return QStringLiteral("chat:") + session.chatKey();
    return QStringLiteral("term:") + shellKey(terminal);
}

QString shellKey(const TerminalRef& terminal)
{
    return terminal.baseId + u'/' + terminal.id;
}
