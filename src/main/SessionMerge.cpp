#include "main/SessionMerge.h"

#include <QHash>

namespace {

const QString kPhone = QStringLiteral("phone");

} // namespace

Session newListedSession(const QString& baseId, const RemoteSession& row, QList<StreamMessage> messages,
                         const QDateTime& now)
{
    Session s;
    s.baseId = baseId;
    s.remoteId = row.id;
    s.title = row.title;
    s.kind = row.kind == QLatin1StringView("grok") ? SessionKind::grok : SessionKind::claude;
    s.messages = std::move(messages);
    s.lastActivity = now;
    return s;
}

QList<Session> mergeBaseSessions(const QList<Session>& current, const QList<HomeBase>& bases,
                                 const QString& baseId, const QList<RemoteSession>& rows,
                                 const std::function<Session(const RemoteSession&)>& makeNew)
{
    // Positions of each base's chats in the current list, in order, so that pairing rows and
    // rebuilding stay linear in the number of chats.
    QHash<QString, QList<qsizetype>> byBase;
    for (qsizetype i = 0; i < current.size(); ++i)
        byBase[current[i].baseId].append(i);

    QHash<QString, qsizetype> firstByRemote;
    const QList<qsizetype> ofThisBase = byBase.value(baseId);
    firstByRemote.reserve(ofThisBase.size());
    for (const qsizetype i : ofThisBase) {
        // The first of two chats with the same remote id is the one a row pairs with.
        if (!firstByRemote.contains(current[i].remoteId))
            firstByRemote.insert(current[i].remoteId, i);
    }

    QList<Session> fresh;
    fresh.reserve(rows.size());
    for (const RemoteSession& row : rows) {
        const auto found = firstByRemote.constFind(row.id);
        Session s = found != firstByRemote.constEnd() ? current[*found] : makeNew(row);
        mergeRemote(row, s);
        fresh.append(std::move(s));
    }

    QList<Session> out;
    out.reserve(current.size() + rows.size());
    for (const HomeBase& base : bases) {
        if (base.id == baseId) {
            out.append(fresh);
            continue;
        }
        for (const qsizetype i : byBase.value(base.id))
            out.append(current[i]);
    }
    for (const qsizetype i : byBase.value(kPhone))
        out.append(current[i]);
    return out;
}

QList<TerminalRef> mergeBaseTerminals(const QList<TerminalRef>& current, const QList<HomeBase>& bases,
                                      const QString& baseId, const QList<TerminalRef>& fresh)
{
    QList<TerminalRef> out;
    for (const HomeBase& base : bases) {
        if (base.id == baseId) {
            out.append(fresh);
            continue;
        }
        for (const TerminalRef& t : current) {
            if (t.baseId == base.id)
                out.append(t);
        }
    }
    return out;
}
