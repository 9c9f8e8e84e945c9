#include "core/MacSession.h"

#include "core/Json.h"
#include "core/WireTime.h"

#include <QHash>
#include <QRegularExpression>

#include <atomic>
#include <mutex>

namespace {
// The process-wide cache of parsed update times. It is never emptied: the set of distinct update
// texts a session sees stays small.
struct UpdateTimeCache
{
    std::mutex lock;
    QHash<QString, QDateTime> table;
    std::atomic<qint64> parses{0};
};

UpdateTimeCache& updateTimeCache()
{
    static UpdateTimeCache instance;
    return instance;
}
} // namespace

std::optional<MacSession> MacSession::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    MacSession s{
        r.string(QLatin1StringView("sessionId")), r.string(QLatin1StringView("title")),
        r.string(QLatin1StringView("cwd")),       r.string(QLatin1StringView("folder")),
        r.string(QLatin1StringView("updated")),   r.boolean(QLatin1StringView("inUse")),
        r.optString(QLatin1StringView("kind")),
    };
    if (!r.ok())
        return std::nullopt;
    return s;
}

std::optional<QDateTime> parseInternetDateTimeWithFraction(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{1,9})(Z|[+-]\d{2}:\d{2})$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto n = [&m](int i) { return m.capturedView(i).toInt(); };
    const QDate date(n(1), n(2), n(3));
    const QTime time(n(4), n(5), n(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Milliseconds from the first three digits of the fraction; finer digits are dropped.
    const QString fraction = m.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    QDateTime result(date, time.addMSecs(fraction.toInt()), Qt::UTC);

    const QStringView zone = m.capturedView(8);
    if (zone != QLatin1StringView("Z")) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int offset = (hours * 60 + minutes) * 60;
        result = result.addSecs(zone.front() == QLatin1Char('+') ? -offset : offset);
    }
    return result;
}

QDateTime MacSession::updatedDate() const
{
    UpdateTimeCache& c = updateTimeCache();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        const auto it = c.table.constFind(updated);
        if (it != c.table.constEnd())
            return *it;
    }
    // Parsed outside the lock; two threads missing the same text both parse and store the same.
    c.parses.fetch_add(1, std::memory_order_relaxed);
    const QDateTime date = parseInternetDateTimeWithFraction(updated).value_or(WireTime::distantPast());
    {
        std::lock_guard<std::mutex> guard(c.lock);
        c.table.insert(updated, date);
    }
    return date;
}

qint64 MacSession::updatedDateParseCount()
{
    return updateTimeCache().parses.load(std::memory_order_relaxed);
}
