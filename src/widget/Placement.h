#pragma once

#include "widget/WidgetFamily.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

// One widget the user placed on the desktop: its kind, size, place and configuration.
struct Placement
{
    // Made when the widget is added; keeps the widget's identity across starts.
    QString id;
    QString kind;
    WidgetFamily family = WidgetFamily::small;
    // The top-left corner on the virtual desktop, in logical pixels.
    QPoint position;
    QJsonObject configuration;

    static std::optional<Placement> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const Placement&) const = default;
};

// The placed widgets, kept in one private file of the host's config folder.
namespace PlacementStore {

// $XDG_CONFIG_HOME/TarnvalesWidgetMac/placements.json.
QString path();
// The stored list; nothing when no list was ever stored. Unreadable entries are left out, and an
// unreadable file reads as an empty list.
std::optional<QList<Placement>> load();
// Replaces the stored list (0600 file, 0700 folder); false when it could not be written.
bool save(const QList<Placement>& placements);
// Removes the temporary copies that saves cut short by a killed host left beside the list (only
// the private writer's own pattern), last changed before olderThan. Returns how many went.
// Blocking on the disk: one small folder.
int removeStaleTemporaries(const QDateTime& olderThan);

} // namespace PlacementStore
