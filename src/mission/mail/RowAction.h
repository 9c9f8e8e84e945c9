#pragma once

#include "mission/Mission.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One action a mail or message row offers outside its own text: the buttons that show while the
// pointer is over the row (the fixed buttons for the common chips, and the agent hand-off) and the
// entries of its context menu (reading, every chip, the agent, the row's own link). A chip action
// goes through the chip flow's tap, never straight to a job.
struct RowAction
{
    enum class Kind
    {
        // Runs the chip's tap.
        chip,
        // Hands the row to an agent.
        agent,
        // Opens the thread reader.
        read,
        // Opens the row in its own app.
        open,
    };
    enum class Tint
    {
        none,
        blue,
        red,
        green,
        orange,
        purple,
    };

    Kind kind = Kind::chip;
    QString title;
    QString symbol;
    Tint tint = Tint::none;
    std::optional<Mission::Chip> chip;
    QUrl url;

    // The buttons at the row's trailing edge: Archive (blue) and Delete (red), for the first chip
    // whose label begins with that word.
    static QList<RowAction> trailing(const Mission::Row& row);
    // The buttons at its leading edge, in order: Respond (green), Triage (orange), Calendar (red, for
    // a chip labelled "add to calendar…"), each when the row has such a chip, and Agent (purple)
    // always.
    static QList<RowAction> leading(const Mission::Row& row);
    // The context menu: "Read", one entry per chip in feed order (its label capitalised word by
    // word, its chip symbol), "Send to agent", and the open item when the row's link may leave the
    // app.
    static QList<RowAction> menu(const Mission::Row& row);

    bool operator==(const RowAction&) const = default;
};
