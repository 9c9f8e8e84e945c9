/*
 * Turns the bytes of a mission feed, a list of rows or a search answer into the Mission structs.
 * Each read function handles one record: it hands the shared reader a callback that sends a key's
 * value into its field, while a Need local to that call gathers one bit per required key. Nested
 * records and lists call the matching read function at the same cursor, so the text is walked
 * once, depth first. A missing key makes its record's function return false, and that result
 * climbs until the public entry points return nothing.
 */
#include "mission/Mission.h"

#include "platform/JsonPull.h"

// Every record is read member by member in one pass over the text: a feed arrives every few
// seconds and can hold thousands of rows, so it is never built as a JSON document first. A record
// counts its required keys as they arrive (a null clears one again) and fails unless all came;
// unknown keys are passed over, still checked.

namespace {

using Key = QByteArrayView;
using namespace Pull;

// The required keys of one record.
struct Need
{
    JsonPull& p;
    // One bit per required key, numbered from 0 without gaps. The shift in all() is only defined
    // for counts below 32, so a record can have at most 31 required keys.
    quint32 seen = 0;

    // Sets the bit only after a successful read. The bit numbers mean nothing outside their own
    // record, but two keys of one record must not share one, or either would hide the absence of
    // the other.
    void mark(int bit, bool read)
    {
        if (read)
            seen |= 1u << bit;
    }
    // A null where a value is required counts as missing.
    bool null(int bit)
    {
        // Tried before the typed read, so that null is handled here and is not met by a read that
        // expects a string or a number.
        if (!p.takeNull())
            return false;
        // Matters when a key comes twice. With bits 0 and 1 set, seen is 3; a later null for bit 1
        // leaves 3 & ~2 = 1, and all(2) then fails because it wants 3.
        seen &= ~(1u << bit);
        return true;
    }
    void string(int bit, QString& out)
    {
        if (!null(bit))
            mark(bit, p.string(out));
    }
    void integer(int bit, qint64& out)
    {
        if (!null(bit))
            mark(bit, p.integer(out));
    }
    void number(int bit, double& out)
    {
        if (!null(bit))
            mark(bit, p.number(out));
    }
    void boolean(int bit, bool& out)
    {
        if (!null(bit))
            mark(bit, p.boolean(out));
    }
    // Reads an array with one call of the given function per element and sets the bit once the
    // whole array is through. An empty array counts as present and gives an empty list; only null
    // or an absent key counts as missing.
    template <typename T, typename Read> void list(int bit, QList<T>& out, Read read)
    {
        if (null(bit) || !p.enterArray())
            return;
        // If the key is repeated, the later array replaces the earlier one; without this its items
        // would be added to those already read.
        out.clear();
        while (p.element()) {
            // A new item for each element, so optional fields that an element leaves out stay
            // empty instead of keeping the values of the element before.
            T item;
            if (!read(p, item)) {
                // An element can be well-formed JSON and still lack a required key, which the
                // reader can't notice by itself. Failing it here makes every enclosing all()
                // return false, since each one asks p.ok().
                p.fail();
                return;
            }
            out.append(std::move(item));
        }
        // The loop also ends when the reader fails in the middle of the array, so the end of the
        // loop alone does not prove that the list is complete.
        mark(bit, p.ok());
    }
    template <typename T, typename Read> void record(int bit, T& out, Read read)
    {
        if (null(bit))
            return;
        // The nested function's verdict decides the bit. If "counts" lacks "textRows", readCounts
        // sees 7 instead of 15 and returns false, bit 2 of the feed stays clear, and the feed ends
        // with 16379 where all(14) wants 16383.
        mark(bit, read(p, out));
    }
    // The count must match the number of bits the record uses: all(4) wants exactly 15. For a new
    // required key, take the next bit and raise the count as well; with bit 4 added and the count
    // still 4, a complete record would give 31 and be rejected.
    bool all(int count) const { return p.ok() && seen == (1u << count) - 1; }
};

// Reads an optional list of integers without any bit in Need. Null gives no list and an empty
// array gives a list with no ids, so callers can tell the two apart. A bad value can reject the
// record only through the reader's own state, which all() checks.
void optIntegers(JsonPull& p, std::optional<QList<qint64>>& out)
{
    if (p.takeNull()) {
        out.reset();
        return;
    }
    if (!p.enterArray())
        return;
    // Gathered in a local list and moved out only when the array has ended well, so out never
    // holds half a list.
    QList<qint64> ids;
    while (p.element()) {
        qint64 id = 0;
        if (!p.integer(id))
            return;
        ids.append(id);
    }
    if (p.ok())
        out = std::move(ids);
}

bool readCounts(JsonPull& p, Mission::Counts& c)
{
    Need n{p};
    // The order of the two operands matters: members() runs the callback that fills n, and only
    // then can all() judge the bits. The other read functions are built the same way.
    return members(p,
                   [&](Key k) {
                       if (k == "emailUnread")
                           n.integer(0, c.emailUnread);
                       else if (k == "emailRows")
                           n.integer(1, c.emailRows);
                       else if (k == "textUnread")
                           n.integer(2, c.textUnread);
                       else if (k == "textRows")
                           n.integer(3, c.textRows);
                       else
                           return false;
                       // True says only that the key was recognised, not that its value was good;
                       // a bad value shows up in the bits and in the reader's state.
                       return true;
                   }) &&
           n.all(4);
}

// Serves both today's calendar and the days of the calendar section, so a change of its required
// keys affects both lists.
bool readEvent(JsonPull& p, Mission::Event& e)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "time")
                           n.string(0, e.time);
                       else if (k == "title")
                           n.string(1, e.title);
                       else if (k == "location")
                           n.string(2, e.location);
                       else if (k == "calendar")
                           n.string(3, e.calendar);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(4);
}

// Used for the to-dos of a card, where a bad one fails the whole list, and for the optional to-do
// of a Next. The line number is taken as it comes, with no check of its range.
bool readTodo(JsonPull& p, Mission::Todo& t)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "path")
                           n.string(0, t.path);
                       else if (k == "line")
                           n.integer(1, t.line);
                       else if (k == "raw")
                           n.string(2, t.raw);
                       else if (k == "mark")
                           n.string(3, t.mark);
                       else if (k == "text")
                           n.string(4, t.text);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(5);
}

// Shares its first five keys with readTodo but fills a separate struct with its own bits, so a
// change to those keys has to be made in both. Eight required keys make the mask 255.
bool readDue(JsonPull& p, Mission::Due& d)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "path")
                           n.string(0, d.path);
                       else if (k == "line")
                           n.integer(1, d.line);
                       else if (k == "raw")
                           n.string(2, d.raw);
                       else if (k == "mark")
                           n.string(3, d.mark);
                       else if (k == "text")
                           n.string(4, d.text);
                       else if (k == "due")
                           n.string(5, d.due);
                       else if (k == "file")
                           n.string(6, d.file);
                       else if (k == "overdue")
                           n.boolean(7, d.overdue);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(8);
}

bool readNext(JsonPull& p, Mission::Next& x)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "name")
                           n.string(0, x.name);
                       else if (k == "path")
                           n.string(1, x.path);
                       else if (k == "discreet")
                           n.boolean(2, x.discreet);
                       else if (k == "todo")
                           optRecord(p, x.todo, readTodo);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(3);
}

// Five keys are required; the other four stay empty when absent and are not counted, which is why
// all() gets 5 although nine keys are handled.
bool readIngestRow(JsonPull& p, Mission::IngestRow& i)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "name")
                           n.string(0, i.name);
                       else if (k == "path")
                           n.string(1, i.path);
                       else if (k == "kind")
                           n.string(2, i.kind);
                       else if (k == "age")
                           n.string(3, i.age);
                       else if (k == "gist")
                           n.string(4, i.gist);
                       else if (k == "proposed")
                           optString(p, i.proposed);
                       else if (k == "home")
                           optString(p, i.home);
                       else if (k == "homePath")
                           optString(p, i.homePath);
                       // The wire name differs from the field's; a key named after the field is not read.
                       else if (k == "private")
                           optString(p, i.privateReason);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(5);
}

// The total is stored as sent and is not compared with the number of rows, so the two may differ.
bool readIngest(JsonPull& p, Mission::Ingest& i)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "total")
                           n.integer(0, i.total);
                       else if (k == "rows")
                           n.list(1, i.rows, readIngestRow);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(2);
}

// All four keys must come even when there is nothing to show: an empty day needs empty arrays and
// an ingest record with its own two keys, not nulls.
bool readToday(JsonPull& p, Mission::Today& t)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "calendar")
                           n.list(0, t.calendar, readEvent);
                       else if (k == "due")
                           n.list(1, t.due, readDue);
                       else if (k == "ingest")
                           n.record(2, t.ingest, readIngest);
                       else if (k == "next")
                           n.list(3, t.next, readNext);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(4);
}

bool readOpen(JsonPull& p, Mission::Open& o)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "label")
                           n.string(0, o.label);
                       else if (k == "url")
                           n.string(1, o.url);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(2);
}

// Both script and text are required because together they form the chip's identity, and a row with
// an incomplete chip is rejected along with it.
bool readChip(JsonPull& p, Mission::Chip& c)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "label")
                           n.string(0, c.label);
                       else if (k == "script")
                           n.string(1, c.script);
                       else if (k == "text")
                           n.string(2, c.text);
                       else if (k == "billed")
                           n.boolean(3, c.billed);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(4);
}

// Reads a row for three lists: the feed's email and messages, and the list taken by readRows.
// Buttons must be present, if only as an empty array, while open and photos may be absent and so
// have no bits.
bool readRow(JsonPull& p, Mission::Row& r)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "id")
                           n.string(0, r.id);
                       else if (k == "source")
                           n.string(1, r.source);
                       else if (k == "title")
                           n.string(2, r.title);
                       else if (k == "when")
                           n.string(3, r.when);
                       else if (k == "text")
                           n.string(4, r.text);
                       else if (k == "buttons")
                           n.list(5, r.buttons, readChip);
                       else if (k == "open")
                           optRecord(p, r.open, readOpen);
                       else if (k == "photos")
                           optIntegers(p, r.photos);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(6);
}

// Holds its events through readEvent, so one event without a location, for example, fails its day,
// then the upcoming list and in the end the whole feed.
bool readDay(JsonPull& p, Mission::Day& d)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "day")
                           n.string(0, d.day);
                       else if (k == "events")
                           n.list(1, d.events, readEvent);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(2);
}

bool readCalendarInfo(JsonPull& p, Mission::CalendarInfo& c)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "name")
                           n.string(0, c.name);
                       else if (k == "kind")
                           n.string(1, c.kind);
                       else if (k == "count")
                           n.integer(2, c.count);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(3);
}

// The synced text is as necessary as the two lists; without it seen is 3 instead of 7 and the
// section is refused.
bool readCalendarSection(JsonPull& p, Mission::CalendarSection& c)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "upcoming")
                           n.list(0, c.upcoming, readDay);
                       else if (k == "calendars")
                           n.list(1, c.calendars, readCalendarInfo);
                       else if (k == "synced")
                           n.string(2, c.synced);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(3);
}

bool readDone(JsonPull& p, Mission::Done& d)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "done")
                           n.string(0, d.done);
                       else if (k == "file")
                           n.string(1, d.file);
                       else if (k == "text")
                           n.string(2, d.text);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(3);
}

// Here "next" is a plain string, whereas in the today record the same key holds a list. Keys are
// matched inside their own record only, so the two don't clash.
bool readCard(JsonPull& p, Mission::Card& c)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "name")
                           n.string(0, c.name);
                       else if (k == "path")
                           n.string(1, c.path);
                       else if (k == "phase")
                           n.string(2, c.phase);
                       else if (k == "next")
                           n.string(3, c.next);
                       else if (k == "blocked")
                           n.string(4, c.blocked);
                       else if (k == "updated")
                           n.string(5, c.updated);
                       else if (k == "drift")
                           n.boolean(6, c.drift);
                       else if (k == "todos")
                           n.list(7, c.todos, readTodo);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(8);
}

// One reader for both projects and areas, which therefore share a single shape on the wire.
bool readCards(JsonPull& p, Mission::Cards& c)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "cards")
                           n.list(0, c.cards, readCard);
                       else if (k == "done")
                           n.list(1, c.done, readDone);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(2);
}

bool readMoc(JsonPull& p, Mission::MOC& m)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "name")
                           n.string(0, m.name);
                       else if (k == "label")
                           n.string(1, m.label);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(2);
}

bool readSkill(JsonPull& p, Mission::Skill& s)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "name")
                           n.string(0, s.name);
                       else if (k == "text")
                           n.string(1, s.text);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(2);
}

// Path and raw are optional and independent here; an entry that has just one of them is still
// read, but canRestore() is then false.
bool readArchive(JsonPull& p, Mission::Archive& a)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "done")
                           n.string(0, a.done);
                       else if (k == "glyph")
                           n.string(1, a.glyph);
                       else if (k == "text")
                           n.string(2, a.text);
                       else if (k == "file")
                           n.string(3, a.file);
                       else if (k == "line")
                           n.integer(4, a.line);
                       else if (k == "path")
                           optString(p, a.path);
                       else if (k == "raw")
                           optString(p, a.raw);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(5);
}

// Five keys are required. Undo has no bit, so an entry without it is accepted and the field stays
// empty.
bool readLogRow(JsonPull& p, Mission::LogRow& l)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "stamp")
                           n.string(0, l.stamp);
                       else if (k == "when")
                           n.string(1, l.when);
                       else if (k == "who")
                           n.string(2, l.who);
                       else if (k == "what")
                           n.string(3, l.what);
                       else if (k == "heading")
                           n.string(4, l.heading);
                       else if (k == "undo")
                           optString(p, l.undo);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(5);
}

// Has no Need because no key is required: an empty object is valid and leaves all three stamps
// unset. The feed must still carry the "freshness" key itself, which has bit 13 in readMission.
bool readFreshness(JsonPull& p, Mission::Freshness& f)
{
    return members(p, [&](Key k) {
        if (k == "email")
            optNumber(p, f.email);
        else if (k == "messages")
            optNumber(p, f.messages);
        else if (k == "calendar")
            optNumber(p, f.calendar);
        else
            return false;
        return true;
    });
}

// The score is read as a number into a double and is neither limited to a range nor used for
// sorting; hits stay in the order they arrive.
bool readSearchHit(JsonPull& p, Mission::SearchHit& h)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "path")
                           n.string(0, h.path);
                       else if (k == "title")
                           n.string(1, h.title);
                       else if (k == "score")
                           n.number(2, h.score);
                       else if (k == "why")
                           n.string(3, h.why);
                       else if (k == "excerpt")
                           n.string(4, h.excerpt);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(5);
}

// The top of the descent: fourteen required keys, bits 0 to 13, so a complete feed has seen equal
// to 16383. The version is stored but not compared with anything, so a feed of another version is
// accepted as long as its required keys fit.
bool readMission(JsonPull& p, Mission& m)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "version")
                           n.integer(0, m.version);
                       else if (k == "at")
                           n.number(1, m.at);
                       else if (k == "counts")
                           n.record(2, m.counts, readCounts);
                       else if (k == "today")
                           n.record(3, m.today, readToday);
                       else if (k == "email")
                           n.list(4, m.email, readRow);
                       else if (k == "messages")
                           n.list(5, m.messages, readRow);
                       else if (k == "textDrift")
                           optString(p, m.textDrift);
                       else if (k == "calendar")
                           n.record(6, m.calendar, readCalendarSection);
                       else if (k == "projects")
                           n.record(7, m.projects, readCards);
                       else if (k == "areas")
                           n.record(8, m.areas, readCards);
                       else if (k == "mocs")
                           n.list(9, m.mocs, readMoc);
                       else if (k == "skills")
                           n.list(10, m.skills, readSkill);
                       else if (k == "archives")
                           n.list(11, m.archives, readArchive);
                       else if (k == "ingestLog")
                           n.list(12, m.ingestLog, readLogRow);
                       else if (k == "freshness")
                           n.record(13, m.freshness, readFreshness);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(14);
}

// An answer without hits must still send an empty "hits" array; the note may be left out.
bool readSearchResult(JsonPull& p, Mission::SearchResult& s)
{
    Need n{p};
    return members(p,
                   [&](Key k) {
                       if (k == "query")
                           n.string(0, s.query);
                       else if (k == "hits")
                           n.list(1, s.hits, readSearchHit);
                       else if (k == "note")
                           optString(p, s.note);
                       else
                           return false;
                       return true;
                   }) &&
           n.all(2);
}

} // namespace

// Leaves the closing check to the caller, because the feed may be only a part of the text that the
// reader is walking.
std::optional<Mission> Mission::read(JsonPull& pull)
{
    Mission m;
    if (!readMission(pull, m)) {
        // When only a required key is missing, the text itself is in order and the reader would
        // still count as good, so the failure is recorded here for the caller that goes on using
        // it.
        pull.fail();
        return std::nullopt;
    }
    return m;
}

// Reads a body that holds just the feed. The view does not own its bytes, so they must stay alive
// until this returns.
std::optional<Mission> Mission::decode(QByteArrayView body)
{
    JsonPull pull(body);
    std::optional<Mission> m = read(pull);
    // Checked even after a successful read, since the feed can be complete while the reader's
    // closing check on the body still fails. If read() itself failed, m is empty and nothing is
    // returned either way.
    if (!pull.finish())
        return std::nullopt;
    return m;
}

std::optional<QList<Mission::Row>> Mission::readRows(JsonPull& pull)
{
    QList<Row> rows;
    // A bare list has no keys, so a Need with the single bit 0 stands in for a record: null or a
    // bad row leaves all(1) false, while an empty array gives an empty list.
    Need n{pull};
    n.list(0, rows, readRow);
    if (!n.all(1)) {
        pull.fail();
        return std::nullopt;
    }
    return rows;
}

std::optional<Mission::SearchResult> Mission::SearchResult::decode(QByteArrayView body)
{
    JsonPull pull(body);
    SearchResult s;
    // A missing key ends this at once, without failing the reader, which is local and not used
    // again.
    if (!readSearchResult(pull, s) || !pull.finish())
        return std::nullopt;
    return s;
}

const QSet<QString>& replyScripts()
{
    // A local static is built on the first call, safely even from several threads, and the
    // returned reference stays valid afterwards. Lookups match whole names, case included.
    static const QSet<QString> scripts{QStringLiteral("brain-email-respond"),
                                       QStringLiteral("brain-imessage-reply"),
                                       QStringLiteral("brain-draft-reply")};
    return scripts;
}
