#include "core/TerminalSeeds.h"

#include <QHash>

#include <mutex>

namespace {

std::mutex g_lock;

QHash<QString, QString>& table()
{
    static QHash<QString, QString> seeds;
    return seeds;
}

} // namespace

namespace TerminalSeeds {

QString shellKey(const QString& baseId, const QString& id)
{
    return baseId + u'/' + id;
}

void put(const QString& shellKey, const QString& command)
{
    const std::lock_guard guard(g_lock);
    table().insert(shellKey, command);
}

std::optional<QString> take(const QString& shellKey)
{
    const std::lock_guard guard(g_lock);
    const auto it = table().constFind(shellKey);
    if (it == table().constEnd())
        return std::nullopt;
    QString command = it.value();
    table().erase(it);
    return command;
}

bool contains(const QString& shellKey)
{
    const std::lock_guard guard(g_lock);
    return table().contains(shellKey);
}

void clearForTesting()
{
    const std::lock_guard guard(g_lock);
    table().clear();
}

} // namespace TerminalSeeds
