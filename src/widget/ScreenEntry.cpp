#include "widget/ScreenEntry.h"

#include "platform/Scheduler.h"
#include "widget/Snap.h"
#include "widget/WidgetDates.h"

#include <algorithm>

namespace {

template <typename T> qint64 countOf(const std::optional<QList<T>>& list)
{
    return list ? list->size() : 0;
}

template <typename T> const QList<T>& listOf(const std::optional<QList<T>>& list)
{
    static const QList<T> none;
    return list ? *list : none;
}

QString orEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

// Horizontal white space: the Unicode space separators and the tab, not line breaks.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimHorizontal(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isHorizontalSpace(text[from]))
        ++from;
    while (to > from && isHorizontalSpace(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

Line line(QString title, std::optional<QString> detail = std::nullopt,
          std::optional<QString> tag = std::nullopt, bool warn = false,
          std::optional<QString> group = std::nullopt)
{
    Line l;
    l.title = std::move(title);
    l.detail = std::move(detail);
    l.tag = std::move(tag);
    l.warn = warn;
    l.group = std::move(group);
    return l;
}

const Snap::Today& todayOf(const Snap& snap)
{
    static const Snap::Today none;
    return snap.today ? *snap.today : none;
}

const Snap::Ingest& ingestOf(const Snap& snap)
{
    static const Snap::Ingest none;
    const Snap::Today& today = todayOf(snap);
    return today.ingest ? *today.ingest : none;
}

qint64 cardCount(const std::optional<Snap::Cards>& cards)
{
    return cards ? countOf(cards->cards) : 0;
}

QList<Line> cardLines(const std::optional<Snap::Cards>& cards)
{
    QList<Line> out;
    if (!cards)
        return out;
    for (const Snap::Card& card : listOf(cards->cards)) {
        const QList<Snap::Todo>& todos = listOf(card.todos);
        const std::optional<QString> first = todos.isEmpty() ? std::nullopt : todos.first().text;
        out.append(line(orEmpty(card.name), first.value_or(QStringLiteral("No open todo")),
                        card.drift.value_or(false) ? std::optional(QStringLiteral("STALE")) : std::nullopt));
    }
    return out;
}

float calendarScore(const Snap& snap, std::chrono::seconds& duration)
{
    const QDateTime now = Scheduler::shared().now();
    std::optional<QDateTime> earliest;
    for (const Snap::Event& event : listOf(todayOf(snap).calendar)) {
        if (!event.time)
            continue;
        const std::optional<QDateTime> at = eventTime(*event.time);
        // An event that began less than ten minutes ago still counts.
        if (!at || *at <= now.addSecs(-600))
            continue;
        if (!earliest || *at < *earliest)
            earliest = at;
    }
    if (!earliest)
        return 1;
    const qint64 s = now.secsTo(*earliest);
    if (s < 3600) {
        duration = std::chrono::seconds(std::max<qint64>(300, s + 900));
        return 90;
    }
    return 20;
}

} // namespace

ScreenEntry screenEntry(Screen screen, const Snap& snap, const std::optional<QDateTime>& savedAt)
{
    ScreenEntry entry;
    entry.date = Scheduler::shared().now();
    entry.screen = screen;
    const Snap::Today& today = todayOf(snap);
    const Snap::Ingest& ingest = ingestOf(snap);
    const QString todayText = todayDateText();
    QList<Line> lines;

    switch (screen) {
    case Screen::today:
        entry.count = countOf(today.due);
        entry.countLabel = QStringLiteral("due");
        entry.empty = QStringLiteral("Nothing due, no events.");
        for (const Snap::Due& due : listOf(today.due)) {
            lines.append(line(orEmpty(due.text), due.file,
                              due.due ? std::optional(dayLabel(*due.due)) : std::nullopt,
                              due.overdue.value_or(false)));
        }
        for (const Snap::Event& event : listOf(today.calendar))
            lines.append(line(orEmpty(event.title), std::nullopt, event.time));
        if (const qint64 total = ingest.total.value_or(0); total > 0)
            lines.append(line(QString::number(total) + QStringLiteral(" waiting in Ingest"), std::nullopt,
                              QStringLiteral("INGEST")));
        break;
    case Screen::email:
    case Screen::messages: {
        const std::optional<QList<Snap::Row>>& rows = screen == Screen::email ? snap.email : snap.messages;
        entry.count = countOf(rows);
        entry.countLabel = screen == Screen::email ? QStringLiteral("in inbox") : QStringLiteral("unread");
        entry.empty =
            screen == Screen::email ? QStringLiteral("Inbox empty.") : QStringLiteral("No unread texts.");
        for (const Snap::Row& row : listOf(rows))
            lines.append(line(orEmpty(row.title), row.text, row.when));
        break;
    }
    case Screen::calendar: {
        const QList<Snap::Day>& days =
            snap.calendar ? listOf(snap.calendar->upcoming) : listOf<Snap::Day>({});
        entry.count = days.isEmpty() ? 0 : countOf(days.first().events);
        entry.countLabel = QStringLiteral("today");
        entry.empty = QStringLiteral("No events coming up.");
        for (const Snap::Day& day : days) {
            for (const Snap::Event& event : listOf(day.events)) {
                std::optional<QString> place;
                if (event.location) {
                    const QString trimmed = trimHorizontal(*event.location);
                    if (!trimmed.isEmpty())
                        place = trimmed;
                }
                lines.append(line(orEmpty(event.title), place, event.time, false, day.day));
            }
        }
        break;
    }
    case Screen::ingest:
        entry.count = ingest.total.value_or(0);
        entry.countLabel = QStringLiteral("waiting");
        entry.empty = QStringLiteral("Ingest is empty.");
        for (const Snap::IngestRow& row : listOf(ingest.rows)) {
            if (row.privateReason)
                lines.append(line(QStringLiteral("Private scan"), std::nullopt, row.age));
            else
                lines.append(line(orEmpty(row.name), row.gist, row.age));
        }
        break;
    case Screen::projects:
    case Screen::areas: {
        const std::optional<Snap::Cards>& cards = screen == Screen::projects ? snap.projects : snap.areas;
        entry.count = cardCount(cards);
        entry.countLabel = screen == Screen::projects ? QStringLiteral("projects") : QStringLiteral("areas");
        entry.empty = QStringLiteral("Nothing here.");
        lines = cardLines(cards);
        break;
    }
    case Screen::mocs:
        entry.count = countOf(snap.mocs);
        entry.countLabel = QStringLiteral("maps");
        entry.empty = QStringLiteral("Nothing here.");
        for (const Snap::MOC& moc : listOf(snap.mocs))
            lines.append(line(orEmpty(moc.label)));
        break;
    case Screen::skills:
        entry.count = countOf(snap.skills);
        entry.countLabel = QStringLiteral("skills");
        entry.empty = QStringLiteral("Nothing here.");
        for (const Snap::Skill& skill : listOf(snap.skills))
            lines.append(line(orEmpty(skill.name), skill.text));
        break;
    case Screen::archives: {
        const QList<Snap::Archive>& archives = listOf(snap.archives);
        entry.count = std::count_if(archives.cbegin(), archives.cend(),
                                    [&](const Snap::Archive& a) { return a.done == todayText; });
        entry.countLabel = QStringLiteral("done today");
        entry.empty = QStringLiteral("Nothing checked off yet.");
        for (const Snap::Archive& a : archives) {
            lines.append(line(a.glyph.value_or(QStringLiteral("✓")) + QLatin1Char(' ') + orEmpty(a.text),
                              a.file, a.done ? std::optional(dayLabel(*a.done)) : std::nullopt));
        }
        break;
    }
    case Screen::ingestLog:
        entry.count = countOf(snap.ingestLog);
        entry.countLabel = QStringLiteral("entries");
        entry.empty = QStringLiteral("The log is empty.");
        for (const Snap::LogRow& row : listOf(snap.ingestLog)) {
            std::optional<QString> tag;
            if (row.when) {
                // Today's entries show their time alone; a when of exactly the date shows nothing.
                tag = row.when->startsWith(todayText) ? row.when->mid(11) : dayLabel(*row.when);
            }
            lines.append(line(orEmpty(row.what), row.who, tag));
        }
        break;
    case Screen::vault: {
        entry.countLabel = QString();
        entry.empty = QStringLiteral("Nothing here.");
        const QString dot = QStringLiteral(" · ");
        lines.append(line(QString::number(cardCount(snap.projects)) + QStringLiteral(" projects") + dot +
                          QString::number(cardCount(snap.areas)) + QStringLiteral(" areas")));
        lines.append(line(QString::number(countOf(snap.mocs)) + QStringLiteral(" MOCs") + dot +
                          QString::number(countOf(snap.skills)) + QStringLiteral(" skills")));
        lines.append(line(QString::number(ingest.total.value_or(0)) + QStringLiteral(" waiting in Ingest")));
        break;
    }
    case Screen::agents:
        entry.empty = QStringLiteral("No chats.");
        break;
    }

    // A row without a title has nothing to show; the count still counts it.
    for (Line& l : lines) {
        if (!l.title.isEmpty())
            entry.lines.append(std::move(l));
    }
    entry.stale = savedAt;
    entry.online = !savedAt.has_value();
    entry.relevance = screenRelevance(screen, snap, savedAt);
    return entry;
}

TimelineEntryRelevance screenRelevance(Screen screen, const Snap& snap,
                                       const std::optional<QDateTime>& savedAt)
{
    std::chrono::seconds duration(900);
    float score = 1;
    const Snap::Today& today = todayOf(snap);
    switch (screen) {
    case Screen::today: {
        const QList<Snap::Due>& due = listOf(today.due);
        if (std::any_of(due.cbegin(), due.cend(),
                        [](const Snap::Due& d) { return d.overdue.value_or(false); }))
            score = 70;
        else
            score = due.isEmpty() ? 10 : 50;
        break;
    }
    case Screen::email:
    case Screen::messages: {
        const qint64 n = countOf(screen == Screen::email ? snap.email : snap.messages);
        const float base = screen == Screen::email ? 40 : 60;
        score = n >= 1 ? base + float(std::min<qint64>(n, 20)) : 1;
        break;
    }
    case Screen::calendar:
        score = calendarScore(snap, duration);
        break;
    case Screen::ingest: {
        const std::optional<qint64> total = ingestOf(snap).total;
        score = total && *total > 0 ? 30 + float(std::min<qint64>(*total, 20)) : 1;
        break;
    }
    case Screen::projects:
    case Screen::areas:
        score = 5;
        break;
    case Screen::mocs:
    case Screen::skills:
    case Screen::archives:
    case Screen::ingestLog:
    case Screen::vault:
    case Screen::agents:
        score = 1;
        break;
    }
    if (savedAt)
        score *= 0.5f;
    return TimelineEntryRelevance{score, duration};
}

ScreenEntry placeholderEntry(Screen screen)
{
    ScreenEntry entry;
    entry.date = Scheduler::shared().now();
    entry.screen = screen;
    entry.count = 3;
    entry.countLabel = QStringLiteral("waiting");
    entry.online = true;
    entry.lines = {
        line(QStringLiteral("Renew passport"), QStringLiteral("Admin"), QStringLiteral("Oct 28"), true),
        line(QStringLiteral("Dentist"), std::nullopt, QStringLiteral("9:00a")),
        line(QStringLiteral("Call the vet"), QStringLiteral("Lizard")),
    };
    return entry;
}

ScreenEntry unloadedEntry(Screen screen)
{
    ScreenEntry entry;
    entry.date = Scheduler::shared().now();
    entry.screen = screen;
    entry.empty = QStringLiteral("Open Quorrel to load this.");
    entry.online = false;
    return entry;
}
