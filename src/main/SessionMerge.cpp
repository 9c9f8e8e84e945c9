#include "main/SessionMerge.h"

#include "core/LocalBase.h"

#include <QHash>
#include <QSet>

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

QList<Session> mergeBaseSessions(QList<Session> current, const QList<HomeBase>& bases, const QString& baseId,
                                 const QList<RemoteSession>& rows,
                                 const std::function<Session(const RemoteSession&)>& makeNew, bool* changed)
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

    bool differs = false;
    // Where each fresh chat came from in current; -1 for a new one.
    QList<qsizetype> freshSource;
    QList<Session> fresh;
    fresh.reserve(rows.size());
    freshSource.reserve(rows.size());
    // Which fresh chat a current chat was moved into, for a row that pairs with it again.
    QHash<qsizetype, qsizetype> movedTo;
    for (const RemoteSession& row : rows) {
        const auto found = firstByRemote.constFind(row.id);
        if (found == firstByRemote.constEnd()) {
            Session s = makeNew(row);
            mergeRemote(row, s);
            fresh.append(std::move(s));
            freshSource.append(-1);
            differs = true;
            continue;
        }
        // The chat moves into the fresh list; a second row with the same id starts from the first
        // one's result, which differs from the chat only in what a merge overwrites anyway.
        const auto earlier = movedTo.constFind(*found);
        Session s = earlier == movedTo.constEnd() ? std::move(current[*found]) : fresh[*earlier];
        movedTo.insert(*found, fresh.size());
        differs = mergeRemote(row, s) || differs;
        fresh.append(std::move(s));
        freshSource.append(*found);
    }

    // The result equals current exactly when every element comes from the same position.
    QList<Session> out;
    out.reserve(current.size() + rows.size());
    qsizetype expected = 0;
    auto follow = [&expected, &differs](qsizetype source) {
        differs = differs || source != expected;
        expected = source + 1;
    };
    auto take = [&](const QList<qsizetype>& positions) {
        for (const qsizetype i : positions) {
            follow(i);
            out.append(std::move(current[i]));
        }
    };
    QSet<QString> placed;
    for (const HomeBase& base : bases) {
        // A base listed twice still has its chats listed once.
        if (placed.contains(base.id))
            continue;
        placed.insert(base.id);
        if (base.id != baseId) {
            take(byBase.value(base.id));
            continue;
        }
        for (qsizetype k = 0; k < fresh.size(); ++k) {
            follow(freshSource[k]);
            out.append(std::move(fresh[k]));
        }
    }
    if (!placed.contains(LocalBase::phoneId()))
        take(byBase.value(LocalBase::phoneId()));
    if (changed)
        *changed = differs || out.size() != current.size();
    return out;
}

QList<TerminalRef> mergeBaseTerminals(const QList<TerminalRef>& current, const QList<HomeBase>& bases,
                                      const QString& baseId, const QList<TerminalRef>& fresh)
{
    QList<TerminalRef> out;
    QSet<QString> placed;
    for (const HomeBase& base : bases) {
        if (placed.contains(base.id))
            continue;
        placed.insert(base.id);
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
