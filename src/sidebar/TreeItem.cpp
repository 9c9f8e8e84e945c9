#include "sidebar/TreeItem.h"

#include "sidebar/AgentRow.h"

namespace {

// Pieces of a text between separators, empty ones dropped.
QStringList pieces(QStringView text, QStringView separators)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.contains(text[i])) {
            if (i > start)
                out.append(text.mid(start, i - start).toString());
            start = i + 1;
        }
    }
    return out;
}

QString macFolder(const MacSession& mac)
{
    // Agents that work in a worktree run somewhere below the project: the project's folder names
    // the group, not the worktree's.
    static const QString claudeMark = QStringLiteral("/.claude/worktrees/");
    static const QString grokMark = QStringLiteral("/.grok/worktrees/");
    if (const qsizetype at = mac.cwd.indexOf(claudeMark); at >= 0) {
        const QStringList parts = pieces(QStringView(mac.cwd).left(at), u"/");
        return parts.isEmpty() ? mac.folder : parts.last();
    }
    if (const qsizetype at = mac.cwd.indexOf(grokMark); at >= 0) {
        const QStringList parts = pieces(QStringView(mac.cwd).mid(at + grokMark.size()), u"/");
        return parts.isEmpty() ? mac.folder : parts.first();
    }
    return mac.folder;
}

} // namespace

QString TreeItem::id() const
{
    switch (kind) {
    case Kind::pinned:
        return chatRowId(session);
    case Kind::mac:
        return QStringLiteral("mac:") + mac.sessionId;
    case Kind::shell:
        return QStringLiteral("term:") + terminal.baseId + u'/' + terminal.id;
    }
    return {};
}

QDateTime TreeItem::date(const QDateTime& now) const
{
    switch (kind) {
    case Kind::pinned:
        return session.lastActivity;
    case Kind::mac:
        return mac.updatedDate();
    case Kind::shell:
        return terminal.startedAt.value_or(now);
    }
    return now;
}

QString TreeItem::folderName() const
{
    switch (kind) {
    case Kind::pinned:
        return ::folderName(session.path);
    case Kind::mac:
        return ::folderName(mac);
    case Kind::shell:
        return ::folderName(terminal.path);
    }
    return {};
}

QString TreeItem::title() const
{
    switch (kind) {
    case Kind::pinned:
        return session.title;
    case Kind::mac:
        return mac.title;
    case Kind::shell:
        return terminal.title;
    }
    return {};
}

QString TreeItem::kindLabel() const
{
    switch (kind) {
    case Kind::pinned:
        return session.kind == SessionKind::grok ? QStringLiteral("GROK") : QStringLiteral("CLAUDE");
    case Kind::mac:
        return mac.kind == QLatin1StringView("grok") ? QStringLiteral("GROK") : QStringLiteral("CLAUDE");
    case Kind::shell:
        return QStringLiteral("SHELL");
    }
    return {};
}

QString folderName(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return QStringLiteral("Other");
    QStringView kept(*path);
    if (const qsizetype mark = kept.indexOf(u" \u2387 "); mark >= 0)
        kept = kept.left(mark);
    if (kept == u"~")
        return QStringLiteral("~");
    // The last piece between separators, read from the end without splitting the whole path.
    const auto separator = [](QChar c) { return c == u'/' || c == u'\\'; };
    qsizetype end = kept.size();
    while (end > 0 && separator(kept[end - 1]))
        --end;
    if (end == 0)
        return kept.toString();
    qsizetype start = end;
    while (start > 0 && !separator(kept[start - 1]))
        --start;
    if (start == 0 && end == kept.size())
        return kept.size() == path->size() ? *path : kept.toString();
    return kept.mid(start, end - start).toString();
}

QString folderName(const MacSession& mac)
{
    return macFolder(mac);
}
