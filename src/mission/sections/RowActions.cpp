#include "mission/sections/RowActions.h"

#include <QStringList>

QStringList RowActions::describe(const QList<Entry>& entries)
{
    QStringList out;
    out.reserve(entries.size());
    for (const Entry& entry : entries)
        out.append(entry.title + QStringLiteral(" (") + entry.symbol + QLatin1Char(')'));
    return out;
}
