#pragma once

#include "core/HomeBase.h"
#include "core/MacSession.h"
#include "core/Session.h"
#include "main/TerminalRef.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Small records for the sidebar's tests: times are seconds after a fixed moment.
namespace fixture {

inline QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000 + seconds, Qt::UTC);
}

inline HomeBase base(const QString& id, const QString& name = {},
                     const QString& host = QStringLiteral("127.0.0.1"))
{
    HomeBase b;
    b.id = id;
    b.name = name.isNull() ? id.toUpper() : name;
    b.host = host;
    b.port = QStringLiteral("1");
    return b;
}

inline Session chat(const QString& baseId, const QString& remoteId, const QString& title = {},
                    std::optional<QString> path = {}, qint64 active = 0)
{
    Session s;
    s.baseId = baseId;
    s.remoteId = remoteId;
    s.title = title.isNull() ? remoteId : title;
    s.path = std::move(path);
    s.lastActivity = at(active);
    return s;
}

inline TerminalRef shell(const QString& baseId, const QString& id, std::optional<QString> path = {},
                         std::optional<qint64> started = {})
{
    TerminalRef t;
    t.baseId = baseId;
    t.id = id;
    t.title = QStringLiteral("zsh ") + id;
    t.path = std::move(path);
    if (started)
        t.startedAt = at(*started);
    return t;
}

inline MacSession mac(const QString& id, const QString& folder, qint64 updated, const QString& cwd = {},
                      bool inUse = false)
{
    MacSession m;
    m.sessionId = id;
    m.title = id;
    m.folder = folder;
    m.cwd = cwd.isNull() ? QStringLiteral("/w/") + folder : cwd;
    m.updated = at(updated).toString(Qt::ISODateWithMs);
    m.inUse = inUse;
    return m;
}

} // namespace fixture
