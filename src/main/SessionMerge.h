#pragma once

#include "core/HomeBase.h"
#include "core/Session.h"
#include "main/RemoteSession.h"
#include "main/TerminalRef.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// How one base's answer is folded into the main window's lists. Pure functions, so the hot path
// (every refresh of every base) can be measured and tested on its own.

// A chat the app has not listed before, as built for a new row of a base: its saved history, now
// as its last activity, and nothing else but the row's identity, title and agent.
Session newListedSession(const QString& baseId, const RemoteSession& row, QList<StreamMessage> messages,
                         const QDateTime& now);

// The chat list after base baseId listed rows: each row merged into the first chat of that base
// with the same remote id (or into makeNew's chat), in the rows' order; then the list rebuilt
// along bases, each other base keeping its chats in their order, and the phone's chats last.
// Chats of bases that are not listed drop out. current is consumed: the chats that stay are moved,
// not copied. changed, when given, says whether the result differs from current in any way.
QList<Session> mergeBaseSessions(QList<Session> current, const QList<HomeBase>& bases, const QString& baseId,
                                 const QList<RemoteSession>& rows,
                                 const std::function<Session(const RemoteSession&)>& makeNew,
                                 bool* changed = nullptr);

// The shell list after base baseId listed fresh (already carrying that base id): rebuilt along
// bases, the other bases keeping theirs; shells of unlisted bases drop out.
QList<TerminalRef> mergeBaseTerminals(const QList<TerminalRef>& current, const QList<HomeBase>& bases,
                                      const QString& baseId, const QList<TerminalRef>& fresh);
