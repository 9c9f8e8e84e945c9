#include "widget/WidgetDates.h"

#include "platform/Scheduler.h"

#include <QLocale>
#include <QStringList>

namespace {

// Exactly four digits, "-", two digits, "-", two digits, naming a real date.
std::optional<QDate> isoDate(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const auto number = [&](qsizetype from, qsizetype length) -> std::optional<int> {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const QChar c = text[i];
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        return value;
    };
    const std::optional<int> year = number(0, 4);
    const std::optional<int> month = number(5, 2);
    const std::optional<int> day = number(8, 2);
    if (!year || !month || !day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<int> asciiInteger(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 100000)
            return std::nullopt;
    }
    return value;
}

} // namespace

QString dayLabel(const QString& text)
{
    const std::optional<QDate> date = isoDate(QStringView(text).left(10));
    if (!date)
        return text;
    return QLocale().toString(*date, QStringLiteral("MMM d"));
}

std::optional<QDateTime> eventTime(const QString& text)
{
    const QString whole = text.toLower();
    QStringList pieces;
    QString piece;
    for (QChar c : whole) {
        if (c == QChar(0x2013) || c == u'-') {
            if (!piece.isEmpty())
                pieces.append(piece);
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    const QString start = pieces.isEmpty() ? whole : pieces.first();

    QString digits;
    for (QChar c : start) {
        if (c.isNumber() || c == u':')
            digits.append(c);
    }
    const QStringList parts = digits.split(u':', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const std::optional<int> hour = asciiInteger(parts[0]);
    if (!hour || *hour < 1 || *hour > 12)
        return std::nullopt;
    const int minute = parts.size() > 1 ? asciiInteger(parts[1]).value_or(0) : 0;
    if (minute > 59)
        return std::nullopt;

    bool afternoon;
    if (start.contains(u'a'))
        afternoon = false;
    else if (start.contains(u'p'))
        afternoon = true;
    else
        afternoon = !whole.contains(u'a');
    const int hourOfDay = (*hour % 12) + (afternoon ? 12 : 0);

    const QDate today = Scheduler::shared().now().toLocalTime().date();
    const QTime wanted(hourOfDay, minute);
    QDateTime at(today, wanted, Qt::LocalTime);
    if (at.isValid() && at.time() == wanted) {
        // A time the clock shows twice (when it goes back) is taken at its first showing.
        const QDateTime earlier = at.addSecs(-3600);
        if (earlier.date() == today && earlier.time() == wanted)
            return earlier;
        return at;
    }
    // A time the clock skips: the first minute after the gap, the same day.
    for (QTime later = wanted.addSecs(60); later > wanted; later = later.addSecs(60)) {
        const QDateTime next(today, later, Qt::LocalTime);
        if (next.isValid() && next.time() == later)
            return next;
    }
    return std::nullopt;
}

QString todayDateText()
{
    return Scheduler::shared().now().toLocalTime().date().toString(Qt::ISODate);
}
