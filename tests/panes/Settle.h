#pragma once

#include <QCoreApplication>

// Lets the queued work that a step posted run: a few passes, as posted work may post more.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
