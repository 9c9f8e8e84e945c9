#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The widgets' own reading of the Mission Control feed (GET /mission, or the snapshot file that
// holds one reply body): only the parts the screen widgets show. Every key is optional and keys
// not listed are ignored, but a listed key holding a value of the wrong type anywhere (a number
// for a text, a fraction for a whole number) makes the whole document unreadable.
struct Snap
{
    struct Event
    {
        std::optional<QString> time;
        std::optional<QString> title;
        std::optional<QString> location;
    };
    struct Row
    {
        std::optional<QString> title;
        std::optional<QString> when;
        std::optional<QString> text;
    };
    struct LogRow
    {
        std::optional<QString> when;
        std::optional<QString> who;
        std::optional<QString> what;
    };
    struct Skill
    {
        std::optional<QString> name;
        std::optional<QString> text;
    };
    struct MOC
    {
        std::optional<QString> label;
    };
    struct Todo
    {
        std::optional<QString> text;
    };
    struct Archive
    {
        // The date the todo was checked off, as sent.
        std::optional<QString> done;
        std::optional<QString> glyph;
        std::optional<QString> text;
        std::optional<QString> file;
    };
    struct IngestRow
    {
        std::optional<QString> name;
        std::optional<QString> kind;
        std::optional<QString> age;
        std::optional<QString> gist;
        // The feed's "private": why the item is private, a text (not a flag).
        std::optional<QString> privateReason;
    };
    struct Due
    {
        std::optional<QString> text;
        std::optional<QString> due;
        std::optional<QString> file;
        std::optional<bool> overdue;
    };
    struct Next
    {
        std::optional<QString> name;
        std::optional<bool> discreet;
        std::optional<Todo> todo;
    };
    struct Card
    {
        std::optional<QString> name;
        std::optional<bool> drift;
        std::optional<QList<Todo>> todos;
    };
    struct Cards
    {
        std::optional<QList<Card>> cards;
    };
    struct Ingest
    {
        // How many items wait; the rows may be fewer.
        std::optional<qint64> total;
        std::optional<QList<IngestRow>> rows;
    };
    struct Day
    {
        // A date or a day label, as sent.
        std::optional<QString> day;
        std::optional<QList<Event>> events;
    };
    struct CalendarSection
    {
        std::optional<QList<Day>> upcoming;
    };
    struct Today
    {
        std::optional<QList<Event>> calendar;
        std::optional<QList<Due>> due;
        std::optional<Ingest> ingest;
        std::optional<QList<Next>> next;
    };

    // Milliseconds since 1970.
    std::optional<double> at;
    std::optional<Today> today;
    std::optional<QList<Row>> email;
    std::optional<QList<Row>> messages;
    std::optional<CalendarSection> calendar;
    std::optional<Cards> projects;
    std::optional<Cards> areas;
    std::optional<QList<MOC>> mocs;
    std::optional<QList<Skill>> skills;
    std::optional<QList<Archive>> archives;
    std::optional<QList<LogRow>> ingestLog;

    // A reply body or the snapshot file's bytes; nothing unless they are one readable JSON object.
    static std::optional<Snap> decode(const QByteArray& bytes);
};
