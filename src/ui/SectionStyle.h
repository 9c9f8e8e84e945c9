#pragma once

#include "core/MissionSection.h"

#include <QColor>
#include <QIcon>
#include <QMap>
#include <QString>

#include <optional>

// The symbol name of each Mission Control screen's tile and sidebar row, made once.
const QMap<MissionSection, QString>& sectionIcons();

// The accent colour of a screen, the same in both looks (sRGB, opaque). No screen gives the look's
// own accent: the pro blue, or phosphor green in dos.
QColor sectionColor(std::optional<MissionSection> section);

// A screen's symbol drawn in its accent colour, for its tile and sidebar row.
QIcon sectionIcon(MissionSection section);
