#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// How the app writes a time for people to read: the locale's short form with the seconds taken
// out, as the C locale's short form keeps them. One place, so a chat's follow-up, a scheduled
// message, the freshness line and the usage meters all read the same way.
namespace ShownTime {

// The locale's short time format without seconds ("h:mm AP", "HH:mm").
QString timeFormat(const QLocale& locale = QLocale());
// "9:05 PM" or "21:05".
QString time(const QTime& time, const QLocale& locale = QLocale());
// The short weekday and the time, "Tue 9:05 PM", of a moment in local time.
QString dayAndTime(const QDateTime& moment, const QLocale& locale = QLocale());
// The locale's short date and the time, "3/14/25 9:05 PM", of a moment in local time.
QString dateAndTime(const QDateTime& moment, const QLocale& locale = QLocale());

} // namespace ShownTime
