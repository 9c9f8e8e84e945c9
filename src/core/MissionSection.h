#pragma once

#include "core/StringEnum.h"

#include <QList>
#include <QString>

// The fourteen Mission Control screens, in their default order. The raw name (toString) is the
// stored and transmitted form: preferences, deep links, Handoff, drag payloads. fromString takes
// exact raw names only ("Today", "search" or " today" give nothing).
enum class MissionSection
{
    today,
    email,
    calendar,
    messages,
    ingest,
    projects,
    areas,
    mocs,
    skills,
    archives,
    ingestLog,
    vault,
    connectors,
    agents,
};
template <> struct EnumNames<MissionSection>
{
    static constexpr std::array<const char*, 14> names{
        "today", "email",  "calendar", "messages",  "ingest", "projects",   "areas",
        "mocs",  "skills", "archives", "ingestLog", "vault",  "connectors", "agents"};
};

// The display title ("Today", "MOCs", "Ingest Log", ...).
QString title(MissionSection section);

// The visible screens for the "missionMissing" preference (comma-separated switched-off sources):
// all fourteen in order, without `messages` when "texts" is off and without `email` when "email" is.
QList<MissionSection> visibleSections(const QString& missing);

// The screens pinned to the section bar for the "missionBarTiles" preference: the empty text gives
// the default bar, "-" an empty one; otherwise the named screens in order, "search" read as vault,
// unknown names and repeats dropped. Not filtered by visibility.
QList<MissionSection> pinnedSections(const QString& from);
