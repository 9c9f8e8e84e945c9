#include "widget/Snap.h"

#include "platform/JsonPull.h"

// The snapshot is read member by member in one pass over its text, never built as a JSON document
// first: it holds the whole feed (megabytes on a busy day) and every screen widget and the stack
// read it at each timeline. Every listed key is optional (absent or null leaves the field empty);
// a listed key of another type, anywhere, fails the reader and so the whole document; unknown keys
// are passed over, still checked.

namespace {

using S = Snap;
using Key = QByteArrayView;
using namespace Pull;

// A list of records; an element that is not one (a null, a text) fails it.
template <typename T> void optRecords(JsonPull& p, std::optional<QList<T>>& out, void (*read)(JsonPull&, T&))
{
    if (p.takeNull()) {
        out.reset();
        return;
    }
    if (!p.enterArray())
        return p.fail();
    QList<T> list;
    while (p.element()) {
        T item;
        read(p, item);
        if (!p.ok())
            return;
        list.append(std::move(item));
    }
    if (p.ok())
        out = std::move(list);
}

void event(JsonPull& p, S::Event& e)
{
    members(p, [&](Key k) {
        if (k == "time")
            optString(p, e.time);
        else if (k == "title")
            optString(p, e.title);
        else if (k == "location")
            optString(p, e.location);
        else
            return false;
        return true;
    });
}

void readSnapRow(JsonPull& p, S::Row& r)
{
    members(p, [&](Key k) {
        if (k == "title")
            optString(p, r.title);
        else if (k == "when")
            optString(p, r.when);
        else if (k == "text")
            optString(p, r.text);
        else
            return false;
        return true;
    });
}

void logRow(JsonPull& p, S::LogRow& r)
{
    members(p, [&](Key k) {
        if (k == "when")
            optString(p, r.when);
        else if (k == "who")
            optString(p, r.who);
        else if (k == "what")
            optString(p, r.what);
        else
            return false;
        return true;
    });
}

void skill(JsonPull& p, S::Skill& s)
{
    members(p, [&](Key k) {
        if (k == "name")
            optString(p, s.name);
        else if (k == "text")
            optString(p, s.text);
        else
            return false;
        return true;
    });
}

void moc(JsonPull& p, S::MOC& m)
{
    members(p, [&](Key k) {
        if (k != "label")
            return false;
        optString(p, m.label);
        return true;
    });
}

void todo(JsonPull& p, S::Todo& t)
{
    members(p, [&](Key k) {
        if (k != "text")
            return false;
        optString(p, t.text);
        return true;
    });
}

void archive(JsonPull& p, S::Archive& a)
{
    members(p, [&](Key k) {
        if (k == "done")
            optString(p, a.done);
        else if (k == "glyph")
            optString(p, a.glyph);
        else if (k == "text")
            optString(p, a.text);
        else if (k == "file")
            optString(p, a.file);
        else
            return false;
        return true;
    });
}

void ingestRow(JsonPull& p, S::IngestRow& r)
{
    members(p, [&](Key k) {
        if (k == "name")
            optString(p, r.name);
        else if (k == "kind")
            optString(p, r.kind);
        else if (k == "age")
            optString(p, r.age);
        else if (k == "gist")
            optString(p, r.gist);
        else if (k == "private")
            optString(p, r.privateReason);
        else
            return false;
        return true;
    });
}

void due(JsonPull& p, S::Due& d)
{
    members(p, [&](Key k) {
        if (k == "text")
            optString(p, d.text);
        else if (k == "due")
            optString(p, d.due);
        else if (k == "file")
            optString(p, d.file);
        else if (k == "overdue")
            optBoolean(p, d.overdue);
        else
            return false;
        return true;
    });
}

void next(JsonPull& p, S::Next& n)
{
    members(p, [&](Key k) {
        if (k == "name")
            optString(p, n.name);
        else if (k == "discreet")
            optBoolean(p, n.discreet);
        else if (k == "todo")
            optRecord(p, n.todo, &todo);
        else
            return false;
        return true;
    });
}

void card(JsonPull& p, S::Card& c)
{
    members(p, [&](Key k) {
        if (k == "name")
            optString(p, c.name);
        else if (k == "drift")
            optBoolean(p, c.drift);
        else if (k == "todos")
            optRecords(p, c.todos, &todo);
        else
            return false;
        return true;
    });
}

void cards(JsonPull& p, S::Cards& c)
{
    members(p, [&](Key k) {
        if (k != "cards")
            return false;
        optRecords(p, c.cards, &card);
        return true;
    });
}

void ingest(JsonPull& p, S::Ingest& i)
{
    members(p, [&](Key k) {
        if (k == "total")
            optInteger(p, i.total);
        else if (k == "rows")
            optRecords(p, i.rows, &ingestRow);
        else
            return false;
        return true;
    });
}

void day(JsonPull& p, S::Day& d)
{
    members(p, [&](Key k) {
        if (k == "day")
            optString(p, d.day);
        else if (k == "events")
            optRecords(p, d.events, &event);
        else
            return false;
        return true;
    });
}

void calendarSection(JsonPull& p, S::CalendarSection& c)
{
    members(p, [&](Key k) {
        if (k != "upcoming")
            return false;
        optRecords(p, c.upcoming, &day);
        return true;
    });
}

void today(JsonPull& p, S::Today& t)
{
    members(p, [&](Key k) {
        if (k == "calendar")
            optRecords(p, t.calendar, &event);
        else if (k == "due")
            optRecords(p, t.due, &due);
        else if (k == "ingest")
            optRecord(p, t.ingest, &ingest);
        else if (k == "next")
            optRecords(p, t.next, &next);
        else
            return false;
        return true;
    });
}

void snap(JsonPull& p, S& s)
{
    members(p, [&](Key k) {
        if (k == "at")
            optNumber(p, s.at);
        else if (k == "today")
            optRecord(p, s.today, &today);
        else if (k == "email")
            optRecords(p, s.email, &readSnapRow);
        else if (k == "messages")
            optRecords(p, s.messages, &readSnapRow);
        else if (k == "calendar")
            optRecord(p, s.calendar, &calendarSection);
        else if (k == "projects")
            optRecord(p, s.projects, &cards);
        else if (k == "areas")
            optRecord(p, s.areas, &cards);
        else if (k == "mocs")
            optRecords(p, s.mocs, &moc);
        else if (k == "skills")
            optRecords(p, s.skills, &skill);
        else if (k == "archives")
            optRecords(p, s.archives, &archive);
        else if (k == "ingestLog")
            optRecords(p, s.ingestLog, &logRow);
        else
            return false;
        return true;
    });
}

} // namespace

std::optional<Snap> Snap::decode(const QByteArray& bytes)
{
    JsonPull p(bytes);
    Snap s;
    snap(p, s);
    if (!p.finish())
        return std::nullopt;
    return s;
}
