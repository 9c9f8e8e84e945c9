#pragma once

#include "platform/KeyValueStore.h"

#include <QCoreApplication>
#include <QString>

// Stores the look ("dos" or "pro") as the settings window would, and lets the views that watch the
// store redraw before the test looks at them.
inline void switchTheme(const char* mode)
{
    KeyValueStore::standard().setValue(QStringLiteral("themeMode"), QString::fromLatin1(mode));
    QCoreApplication::processEvents();
}
