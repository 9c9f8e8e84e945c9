#include "core/MissionSection.h"

#include <QSet>

namespace {
// Pieces between commas, empty pieces dropped; blanks and case are kept as they are.
QStringList commaPieces(const QString& text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}
} // namespace

QString title(MissionSection section)
{
    switch (section) {
    case MissionSection::today:
        return QStringLiteral("Today");
    case MissionSection::email:
        return QStringLiteral("Email");
    case MissionSection::calendar:
        return QStringLiteral("Calendar");
    case MissionSection::messages:
        return QStringLiteral("Messages");
    case MissionSection::ingest:
        return QStringLiteral("Ingest");
    case MissionSection::projects:
        return QStringLiteral("Projects");
    case MissionSection::areas:
        return QStringLiteral("Areas");
    case MissionSection::mocs:
        return QStringLiteral("MOCs");
    case MissionSection::skills:
        return QStringLiteral("Skills");
    case MissionSection::archives:
        return QStringLiteral("Archives");
    case MissionSection::ingestLog:
        return QStringLiteral("Ingest Log");
    case MissionSection::vault:
        return QStringLiteral("Vault");
    case MissionSection::connectors:
        return QStringLiteral("Connectors");
    case MissionSection::agents:
        return QStringLiteral("Agents");
    }
    return {};
}

QList<MissionSection> visibleSections(const QString& missing)
{
    const QStringList pieces = commaPieces(missing);
    const QSet<QString> off(pieces.cbegin(), pieces.cend());
    QList<MissionSection> out;
    for (MissionSection s : allCases<MissionSection>()) {
        if (s == MissionSection::messages && off.contains(QStringLiteral("texts")))
            continue;
        if (s == MissionSection::email && off.contains(QStringLiteral("email")))
            continue;
        out.append(s);
    }
    return out;
}

QList<MissionSection> pinnedSections(const QString& from)
{
    if (from.isEmpty())
        return {MissionSection::today, MissionSection::email, MissionSection::messages,
                MissionSection::calendar, MissionSection::agents};
    if (from == QLatin1StringView("-"))
        return {};
    QList<MissionSection> out;
    for (const QString& piece : commaPieces(from)) {
        const QString name = piece == QLatin1StringView("search") ? QStringLiteral("vault") : piece;
        const auto section = fromString<MissionSection>(name);
        if (section && !out.contains(*section))
            out.append(*section);
    }
    return out;
}
