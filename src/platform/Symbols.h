#pragma once

#include "platform/LaunchReadAhead.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

// Icons for the symbol names the screens use ("gearshape.fill", "sun.max.fill", …), drawn from
// the Material Design icon font. Never blank: a name without an icon of its own gets a plain
// circle, and without the font every icon is drawn as a simple shape.
class Symbols
{
public:
    // The icon in the given colour; without one, in the palette's text colour when drawn.
    static QIcon icon(const QString& name, const QColor& color = {});
    static bool isKnown(const QString& name);
    static QStringList knownNames();

    // The font's character for a name; the generic one for a name that has none.
    static char32_t codePoint(const QString& name);
    // The icon font's family; empty when the font is not installed.
    static QString fontFamily();

    // Once the application object exists, lists the system's fonts and adds the icon font on a
    // thread of its own while the window is being built (about 5 ms of the start-up): the GUI
    // thread's first text would otherwise wait for the one and its first icon for the other. The
    // thread is joined when the returned object is destroyed.
    [[nodiscard]] static LaunchReadAhead loadAhead();
};
