#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class JsonPull;

// One Mission Control feed: everything the dashboard shows, as a home base sends it (GET /mission,
// the "mission" message of the /mission socket) or as the vault on this device builds it. Nothing
// in the app encodes it: the only stored form is the reply's own bytes in mission.json.
//
// Decoding is strict and all or nothing: every key a record does not mark optional must be present,
// not null and of its type; a present optional key must be of its type too; unknown keys are
// ignored; one failure anywhere rejects the whole value. Lists keep the order they arrive in.
// `at` and the freshness stamps are milliseconds since 1970; every other time is the home base's
// own display text and is shown as it stands.
struct Mission
{
    struct Counts
    {
        qint64 emailUnread = 0;
        qint64 emailRows = 0;
        qint64 textUnread = 0;
        qint64 textRows = 0;
        bool operator==(const Counts&) const = default;
    };

    struct Event
    {
        QString time;
        QString title;
        QString location;
        QString calendar;
        bool operator==(const Event&) const = default;
    };

    // One checkbox line of a vault note; path, line (zero-based) and raw go back with a to-do change.
    struct Todo
    {
        QString path;
        qint64 line = 0;
        QString raw;
        QString mark;
        QString text;
        bool operator==(const Todo&) const = default;
    };

    struct Due
    {
        QString path;
        qint64 line = 0;
        QString raw;
        QString mark;
        QString text;
        QString due;
        QString file;
        bool overdue = false;
        bool operator==(const Due&) const = default;
    };

    // The next to-do of one project or area note; a discreet note carries none.
    struct Next
    {
        QString name;
        QString path;
        bool discreet = false;
        std::optional<Todo> todo;
        bool operator==(const Next&) const = default;
    };

    // One item of the capture folder, identified by its path. Its reason for being private is read
    // from the key "private".
    struct IngestRow
    {
        QString name;
        QString path;
        // "scan" and "reminder" are treated specially; anything else is a plain capture.
        QString kind;
        QString age;
        QString gist;
        std::optional<QString> proposed;
        std::optional<QString> home;
        std::optional<QString> homePath;
        std::optional<QString> privateReason;
        bool operator==(const IngestRow&) const = default;
    };

    struct Ingest
    {
        qint64 total = 0;
        QList<IngestRow> rows;
        bool operator==(const Ingest&) const = default;
    };

    struct Today
    {
        QList<Event> calendar;
        QList<Due> due;
        Ingest ingest;
        QList<Next> next;
        bool operator==(const Today&) const = default;
    };

    struct Open
    {
        QString label;
        QString url;
        bool operator==(const Open&) const = default;
    };

    // One action button of a row. Its identity, and its pending key in the store, is
    // "<script>|<text>"; its text is also the key under which its row hides while a job runs.
    struct Chip
    {
        QString label;
        QString script;
        QString text;
        // Runs Claude on the home base: confirmed before it runs.
        bool billed = false;

        QString identity() const { return script + QLatin1Char('|') + text; }
        bool operator==(const Chip&) const = default;
    };

    // One mail or message row, identified by its id.
    struct Row
    {
        QString id;
        QString source;
        QString title;
        QString when;
        QString text;
        std::optional<Open> open;
        QList<Chip> buttons;
        // Ids of attached photos, each fetched on its own.
        std::optional<QList<qint64>> photos;
        bool operator==(const Row&) const = default;
    };

    struct Day
    {
        QString day;
        QList<Event> events;
        bool operator==(const Day&) const = default;
    };

    struct CalendarInfo
    {
        QString name;
        QString kind;
        qint64 count = 0;
        bool operator==(const CalendarInfo&) const = default;
    };

    struct CalendarSection
    {
        QList<Day> upcoming;
        QList<CalendarInfo> calendars;
        QString synced;
        bool operator==(const CalendarSection&) const = default;
    };

    struct Done
    {
        QString done;
        QString file;
        QString text;
        bool operator==(const Done&) const = default;
    };

    // One project or area, identified by the path of its note.
    struct Card
    {
        QString name;
        QString path;
        QString phase;
        QString next;
        QString blocked;
        QString updated;
        // Flags the card with a warning ("⚠️ drift").
        bool drift = false;
        QList<Todo> todos;
        bool operator==(const Card&) const = default;
    };

    struct Cards
    {
        QList<Card> cards;
        QList<Done> done;
        bool operator==(const Cards&) const = default;
    };

    struct MOC
    {
        QString name;
        QString label;
        bool operator==(const MOC&) const = default;
    };

    struct Skill
    {
        QString name;
        QString text;
        bool operator==(const Skill&) const = default;
    };

    // A checked-off to-do; it can be put back only when both path and raw are given.
    struct Archive
    {
        QString done;
        QString glyph;
        QString text;
        QString file;
        qint64 line = 0;
        std::optional<QString> path;
        std::optional<QString> raw;

        bool canRestore() const { return path.has_value() && raw.has_value(); }
        bool operator==(const Archive&) const = default;
    };

    struct LogRow
    {
        QString stamp;
        QString when;
        QString who;
        QString what;
        QString heading;
        // The uid of a calendar event this entry added, when that addition can be undone.
        std::optional<QString> undo;
        bool operator==(const LogRow&) const = default;
    };

    // When each source was last read, milliseconds since 1970.
    struct Freshness
    {
        std::optional<double> email;
        std::optional<double> messages;
        std::optional<double> calendar;
        bool operator==(const Freshness&) const = default;
    };

    struct SearchHit
    {
        QString path;
        QString title;
        double score = 0;
        QString why;
        QString excerpt;
        bool operator==(const SearchHit&) const = default;
    };

    // The answer of a vault search, from the home base or from the vault on this device.
    struct SearchResult
    {
        QString query;
        QList<SearchHit> hits;
        std::optional<QString> note;

        static std::optional<SearchResult> decode(QByteArrayView body);
    };

    qint64 version = 0;
    double at = 0;
    Counts counts;
    Today today;
    QList<Row> email;
    QList<Row> messages;
    std::optional<QString> textDrift;
    CalendarSection calendar;
    Cards projects;
    Cards areas;
    QList<MOC> mocs;
    QList<Skill> skills;
    QList<Archive> archives;
    QList<LogRow> ingestLog;
    Freshness freshness;

    // The feed in a reply body or a stored snapshot; nothing when any part of it is unreadable.
    static std::optional<Mission> decode(QByteArrayView body);
    // The feed at the reader's cursor (the data of a socket frame); a failure fails the reader.
    static std::optional<Mission> read(JsonPull& pull);
    // A list of rows at the reader's cursor (the sent-mail reply); a failure fails the reader.
    static std::optional<QList<Row>> readRows(JsonPull& pull);

    bool operator==(const Mission&) const = default;
};

// The three scripts whose chip opens the reply draft instead of running a job: "brain-email-respond",
// "brain-imessage-reply", "brain-draft-reply". Made once.
const QSet<QString>& replyScripts();
