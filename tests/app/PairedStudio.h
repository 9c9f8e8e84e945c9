#pragma once

#include "core/HomeBase.h"
#include "core/HomeBaseStore.h"

#include <QString>

// Pairs a fake home base on this machine's loopback as the other machine "Studio", as a user's
// pasted pairing link stores it.
inline void pairStudio(quint16 port)
{
    HomeBase studio;
    studio.id = QStringLiteral("studio");
    studio.name = QStringLiteral("Studio");
    studio.host = QStringLiteral("127.0.0.1");
    studio.port = QString::number(port);
    HomeBaseStore::saveOtherMachines({studio});
}
