#include "core/WireTime.h"

#include <cmath>

namespace WireTime {

namespace {
// 1 January 2001 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 kReferenceEpochMs = 978'307'200'000;
// Far enough for any real date, small enough that the arithmetic below never overflows.
constexpr double kLimitMs = 8.0e15;
} // namespace

std::optional<qint64> millisFromNumber(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > kLimitMs)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(value));
}

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

double referenceSeconds(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

std::optional<QDateTime> fromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double ms = std::round(seconds * 1000.0);
    if (std::fabs(ms) > kLimitMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms) + kReferenceEpochMs, Qt::UTC);
}

} // namespace WireTime
