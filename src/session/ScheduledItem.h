#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

// A message the home base is to deliver later, as the chat screen keeps it until the base says it
// went out or the user takes it back. Never stored: a new screen starts without any.
struct ScheduledItem
{
    QUuid id;
    // When the base is to deliver it.
    QDateTime when;
    // The trimmed composer text, or "(photo)" for images alone.
    QString text;
    // JPEG bytes, at most 4.
    QList<QByteArray> images;

    bool operator==(const ScheduledItem&) const = default;
};
