#include "ui/SectionStyle.h"

#include "platform/Symbols.h"
#include "ui/Theme.h"

#include <QHash>

const QMap<MissionSection, QString>& sectionIcons()
{
    static const QMap<MissionSection, QString> icons{
        {MissionSection::today, QStringLiteral("sun.max.fill")},
        {MissionSection::email, QStringLiteral("envelope.fill")},
        {MissionSection::messages, QStringLiteral("message.fill")},
        {MissionSection::calendar, QStringLiteral("calendar")},
        {MissionSection::ingest, QStringLiteral("tray.full.fill")},
        {MissionSection::projects, QStringLiteral("folder.fill")},
        {MissionSection::areas, QStringLiteral("square.grid.2x2.fill")},
        {MissionSection::mocs, QStringLiteral("map.fill")},
        {MissionSection::skills, QStringLiteral("wrench.and.screwdriver.fill")},
        {MissionSection::archives, QStringLiteral("archivebox.fill")},
        {MissionSection::ingestLog, QStringLiteral("list.bullet.rectangle.fill")},
        {MissionSection::vault, QStringLiteral("magnifyingglass")},
        {MissionSection::connectors, QStringLiteral("link")},
        {MissionSection::agents, QStringLiteral("terminal.fill")},
    };
    return icons;
}

QColor sectionColor(std::optional<MissionSection> section)
{
    if (!section)
        return Theme::tint();

    static const QHash<MissionSection, QColor> colours{
        {MissionSection::today, QColor::fromRgbF(0.95f, 0.55f, 0.10f)},
        {MissionSection::email, QColor::fromRgbF(0.15f, 0.50f, 0.95f)},
        {MissionSection::calendar, QColor::fromRgbF(0.90f, 0.25f, 0.25f)},
        {MissionSection::messages, QColor::fromRgbF(0.20f, 0.72f, 0.35f)},
        {MissionSection::ingest, QColor::fromRgbF(0.85f, 0.65f, 0.15f)},
        {MissionSection::projects, QColor::fromRgbF(0.40f, 0.35f, 0.85f)},
        {MissionSection::areas, QColor::fromRgbF(0.10f, 0.65f, 0.70f)},
        {MissionSection::mocs, QColor::fromRgbF(0.70f, 0.30f, 0.80f)},
        {MissionSection::skills, QColor::fromRgbF(0.45f, 0.50f, 0.58f)},
        {MissionSection::archives, QColor::fromRgbF(0.62f, 0.45f, 0.30f)},
        {MissionSection::ingestLog, QColor::fromRgbF(0.55f, 0.70f, 0.20f)},
        {MissionSection::vault, QColor::fromRgbF(0.90f, 0.35f, 0.60f)},
        {MissionSection::connectors, QColor::fromRgbF(0.20f, 0.62f, 0.78f)},
        {MissionSection::agents, QColor::fromRgbF(0.0f, 1.0f, 0.3f)},
    };
    return colours.value(*section);
}

QIcon sectionIcon(MissionSection section)
{
    return Symbols::icon(sectionIcons().value(section), sectionColor(section));
}
