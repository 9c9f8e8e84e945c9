#include "phone/CalendarClash.h"

#include "phone/CalendarText.h"
#include "platform/DeviceCalendar.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace {

// Blanks and tabs only: a line break stays part of the text.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

} // namespace

const QSet<QString>& CalendarClash::stopWords()
{
    static const QSet<QString> words{
        QStringLiteral("your"),     QStringLiteral("with"),     QStringLiteral("from"),
        QStringLiteral("this"),     QStringLiteral("that"),     QStringLiteral("have"),
        QStringLiteral("will"),     QStringLiteral("about"),    QStringLiteral("event"),
        QStringLiteral("reminder"), QStringLiteral("confirm"),  QStringLiteral("scheduled"),
        QStringLiteral("today"),    QStringLiteral("tomorrow"), QStringLiteral("please"),
    };
    return words;
}

std::optional<std::pair<QDateTime, bool>> CalendarClash::parseChipDate(const QString& text)
{
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd'T'HH:mm")}) {
        const QDateTime time = QDateTime::fromString(text, format);
        if (time.isValid())
            return std::pair{time.toUTC(), false};
    }
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        return std::pair{date.startOfDay(Qt::LocalTime).toUTC(), true};
    return std::nullopt;
}

std::optional<std::pair<int, int>> CalendarClash::parseClock(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral(R"(\A[+-]?[0-9]+\z)"));
    QList<int> numbers;
    for (const QString& piece : text.split(u':', Qt::SkipEmptyParts)) {
        if (!whole.match(piece).hasMatch())
            continue;
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (ok)
            numbers.append(n);
        else
            return std::nullopt; // a number too large for a clock
    }
    if (numbers.size() != 2 || numbers[0] < 0 || numbers[0] > 23 || numbers[1] < 0 || numbers[1] > 59)
        return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

QSet<QString> CalendarClash::titleWords(const QString& text)
{
    QSet<QString> words;
    QString word;
    const QString lower = text.toLower();
    auto flush = [&] {
        if (word.size() >= 4 && !stopWords().contains(word))
            words.insert(word);
        word.clear();
    };
    for (const QChar c : lower) {
        if (c.isLetterOrNumber())
            word.append(c);
        else
            flush();
    }
    flush();
    return words;
}

std::optional<PhoneCalendar::Clash> CalendarClash::check(const Mission::Chip& chip,
                                                         const DeviceCalendar& calendar,
                                                         const DeviceCalendar::Kept& kept)
{
    QStringList parts = chip.text.split(u'|');
    for (QString& part : parts)
        part = trimBlanks(part);
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<std::pair<QDateTime, bool>> startParsed = parseChipDate(parts[1]);
    if (!startParsed)
        return std::nullopt;
    const QDateTime start = startParsed->first;
    const bool allDay = startParsed->second;

    QDateTime end;
    if (allDay) {
        end = start.toLocalTime().date().addDays(1).startOfDay(Qt::LocalTime).toUTC();
        if (!end.isValid())
            end = start;
    } else {
        end = start.addSecs(3600);
        if (parts.size() > 2 && !parts[2].isEmpty()) {
            if (const auto date = parseChipDate(parts[2])) {
                end = date->first;
            } else if (const auto clock = parseClock(parts[2])) {
                // A time that a clock change skips becomes the next one that exists.
                const QDateTime onStartDay(start.toLocalTime().date(), QTime(clock->first, clock->second),
                                           Qt::LocalTime);
                if (onStartDay.isValid())
                    end = onStartDay.toUTC();
            }
        }
        if (end <= start)
            end = start.addSecs(3600);
    }

    QStringList calendars;
    for (const DeviceCalendar::Calendar& c : calendar.calendars(kept)) {
        if (!c.birthdays)
            calendars.append(c.identifier);
    }
    if (calendars.isEmpty())
        return std::nullopt;
    QList<DeviceCalendar::Event> events = calendar.events(kept, start, end, calendars);
    events.erase(
        std::remove_if(events.begin(), events.end(),
                       [&](const DeviceCalendar::Event& e) { return !(e.start < end && e.end > start); }),
        events.end());
    std::stable_sort(
        events.begin(), events.end(),
        [](const DeviceCalendar::Event& a, const DeviceCalendar::Event& b) { return a.start < b.start; });

    const QSet<QString> proposed = titleWords(parts[0]);
    for (const DeviceCalendar::Event& event : events) {
        if (event.allDay != allDay || !titleWords(event.title.value_or(QString())).intersects(proposed))
            continue;
        return PhoneCalendar::Clash{
            QUuid::createUuid(), chip, true, QStringLiteral("Already on your calendar"),
            CalendarText::describe(event) + QStringLiteral(" is already there. Add it again?")};
    }
    if (allDay)
        return std::nullopt;

    QStringList busy;
    for (const DeviceCalendar::Event& event : events) {
        if (!event.allDay && event.availability != DeviceCalendar::Availability::free)
            busy.append(CalendarText::describe(event));
    }
    if (busy.isEmpty())
        return std::nullopt;
    QString detail = CalendarText::timeLabel(start) + QStringLiteral("\u2013") +
                     CalendarText::timeLabel(end) + QStringLiteral(" overlaps:\n") +
                     busy.mid(0, 3).join(u'\n');
    if (busy.size() > 3)
        detail += QStringLiteral("\n+") + QString::number(busy.size() - 3) + QStringLiteral(" more");
    detail += QStringLiteral("\n\nAdd it anyway?");
    return PhoneCalendar::Clash{QUuid::createUuid(), chip, false, QStringLiteral("Calendar conflict"),
                                detail};
}
