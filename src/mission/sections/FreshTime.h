#pragma once

#include "mission/Mission.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// How old the feed's sources are, for the one-line footer of the Mission Control screen.
namespace FreshTime {

// A stamp (milliseconds since 1970) as a short time in the locale ("9:41 AM"), with the short day
// name before it ("Mon 8:05 PM") unless it falls on today in now's time zone. Nothing for a stamp
// that is not finite or lies outside what a date can hold.
std::optional<QString> text(double stamp, const QDateTime& now, const QLocale& locale = QLocale());

// "mail <time> · texts <time> · calendar <time> · live|polling", each source only when stamped.
QString line(const Mission::Freshness& freshness, bool live, const QDateTime& now,
             const QLocale& locale = QLocale());

} // namespace FreshTime
