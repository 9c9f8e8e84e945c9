#pragma once

#include <QFile>

// Whether a library whose file name contains name is mapped into this process: how the tests see
// that a module was loaded on first use and not before (each test runs in a process of its own).
inline bool mappedHere(const char* name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}
