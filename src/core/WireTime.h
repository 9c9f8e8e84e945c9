#pragma once

#include <QDateTime>

#include <optional>

// The time forms of the wire and of stored files.
namespace WireTime {

// Milliseconds since 1970 from a JSON number. Other clients may send a fraction of a
// millisecond; it is cut off. Nothing when the number is not finite or does not fit.
std::optional<qint64> millisFromNumber(double value);

// A time earlier than any real one; what an unreadable time stands for.
QDateTime distantPast();

// Saved chat histories keep times as seconds since 1 January 2001 00:00:00 UTC, a number that
// may carry a fraction.
double referenceSeconds(const QDateTime& time);
std::optional<QDateTime> fromReferenceSeconds(double seconds);

} // namespace WireTime
