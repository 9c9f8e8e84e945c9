#pragma once

#include "widget/Screen.h"

#include <QJsonObject>
#include <QList>

// The stack widget's configuration, edited with "Edit Widget…": which screens it stacks, in
// which order, and whether the most urgent one comes first.
struct StackConfig
{
    // The agents screen first, then the other twelve in catalogue order.
    QList<Screen> screens = defaultScreens();
    bool smart = true;

    static QList<Screen> defaultScreens();
    // The stored form: {"screens": [raw values], "smart": bool}. Unknown screens are left out and
    // missing or unreadable values take their defaults.
    static StackConfig fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const StackConfig&) const = default;
};
