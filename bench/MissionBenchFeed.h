#pragma once

#include "core/Json.h"

#include <QJsonArray>
#include <QJsonObject>

// A busy Mission Control feed as a home base sends it: rows of mail and texts with their usual
// chips and realistic text lengths, and a working vault behind the other sections.
namespace MissionBenchFeed {

inline QJsonObject chip(const QString& label, const QString& script, const QString& text, bool billed)
{
    return {{"label", label}, {"script", script}, {"text", text}, {"billed", billed}};
}

inline QJsonObject row(int i, bool text)
{
    // The prefix keeps a mail and a text with the same i apart: i = 7 gives gm:100007 and
    // im:100007. Each button of the row carries this ref as its text, and the row's id is the ref
    // behind "row-".
    const QString ref = (text ? QStringLiteral("im:") : QStringLiteral("gm:")) + QString::number(100000 + i);
    QJsonArray buttons;
    if (text) {
        buttons = {chip("reply", "brain-imessage-reply", ref, true),
                   chip("triage", "brain-imessage-triage-item", ref, true),
                   chip("mark read", "brain-imessage-mark-read", ref, false)};
    } else {
        buttons = {chip("archive", "brain-email-archive", ref, false),
                   chip("delete", "brain-email-delete", ref, false),
                   chip("respond", "brain-email-respond", ref, true),
                   chip("triage", "brain-email-triage", ref, true)};
    }
    QJsonObject o{
        {"id", QString("row-" + ref)},
        {"source", text ? "Messages" : "Gmail"},
        {"title", QStringLiteral("Invoice %1 for the roof repair and the gutters").arg(i)},
        {"when", "Tue 09:14"},
        {"text", QStringLiteral("Hi Ada, attached is the invoice for last week's work on the roof. Let me "
                                "know if anything is unclear.\nThanks, Bob (%1)")
                     .arg(i)},
        {"buttons", buttons}};
    // Every fifth text carries two photo numbers, starting with the first: i = 0 gives 0 and 1, i
    // = 5 gives 5 and 6.
    if (text && i % 5 == 0)
        o.insert("photos", QJsonArray{i, i + 1});
    if (!text)
        o.insert("open", QJsonObject{{"label", "Gmail"},
                                     {"url", QStringLiteral("https://mail.google.com/#inbox/%1").arg(i)}});
    return o;
}

inline QJsonObject todo(int i)
{
    // The task appears twice, whole in raw and split into mark and text, so a change to the
    // wording has to be made in both strings.
    return {{"path", QStringLiteral("1 Projects/Project %1.md").arg(i)},
            {"line", i},
            {"raw", QStringLiteral("- [ ] Call the builder about step %1").arg(i)},
            {"mark", " "},
            {"text", QStringLiteral("Call the builder about step %1").arg(i)}};
}

// rows mail and text rows in all, half each. revision tells one push of the feed from the next: it
// moves the feed's time and the first row's title, as a base does when a mail comes in.
inline QByteArray feed(int rows, int revision = 0)
{
    QJsonArray email, messages, ingestRows, next, cards, events;
    // Integer division drops an odd row: 101 gives 50 mails and 50 texts. The counts below use the
    // same rows / 2, so they agree with the arrays.
    for (int i = 0; i < rows / 2; ++i) {
        QJsonObject mail = row(i, false);
        // insert() replaces the title that row() set. Revision 0 keeps the plain title, and with
        // fewer than two rows there is no mail to retitle, so a revision then shows only in the
        // feed's time.
        if (i == 0 && revision)
            mail.insert("title", QStringLiteral("Invoice %1 for the roof repair, revised").arg(revision));
        email.append(mail);
        messages.append(row(i, true));
    }
    // These sections stay at 40 entries whatever rows is, so a larger feed grows only in mail and
    // texts.
    for (int i = 0; i < 40; ++i) {
        ingestRows.append(QJsonObject{{"name", QStringLiteral("Capture %1").arg(i)},
                                      {"path", QStringLiteral("0 Ingest/capture-%1.md").arg(i)},
                                      {"kind", i % 4 ? "note" : "scan"},
                                      {"age", "2h"},
                                      {"gist", "A thought about the garden beds"},
                                      {"proposed", "2 Areas/Garden"}});
        next.append(QJsonObject{{"name", QStringLiteral("Project %1").arg(i)},
                                {"path", QStringLiteral("1 Projects/Project %1.md").arg(i)},
                                {"discreet", false},
                                {"todo", todo(i)}});
        // Neighbouring cards share a task: card 3 lists tasks 3 and 4, card 4 lists 4 and 5. Drift
        // is set on every seventh card, from 0 to 35.
        cards.append(QJsonObject{{"name", QStringLiteral("Project %1").arg(i)},
                                 {"path", QStringLiteral("1 Projects/Project %1.md").arg(i)},
                                 {"phase", "build"},
                                 {"next", "get quotes"},
                                 {"blocked", ""},
                                 {"updated", "3d"},
                                 {"drift", i % 7 == 0},
                                 {"todos", QJsonArray{todo(i), todo(i + 1)}}});
        events.append(QJsonObject{
            {"time", "10:00"}, {"title", "Standup"}, {"location", "Room 1"}, {"calendar", "Work"}});
    }
    // The same 40 cards serve as both projects and areas below.
    const QJsonObject cardsObject{{"cards", cards}, {"done", QJsonArray()}};
    // Each revision adds 1000 to the time, so revision 3 gives 1700000003000, while the mail's
    // freshness stays at 1.7e12. The ingest total of 60 is more than the 40 rows listed, and one
    // events array fills both today's calendar and the upcoming day.
    const QJsonObject m{
        {"version", 3},
        {"at", 1.7e12 + revision * 1000.0},
        {"counts",
         QJsonObject{
             {"emailUnread", rows / 2}, {"emailRows", rows / 2}, {"textUnread", 9}, {"textRows", rows / 2}}},
        {"today", QJsonObject{{"calendar", events},
                              {"due", QJsonArray()},
                              {"ingest", QJsonObject{{"total", 60}, {"rows", ingestRows}}},
                              {"next", next}}},
        {"email", email},
        {"messages", messages},
        {"textDrift", "3 threads waiting"},
        {"calendar", QJsonObject{{"upcoming", QJsonArray{QJsonObject{{"day", "Today"}, {"events", events}}}},
                                 {"calendars", QJsonArray()},
                                 {"synced", "09:00"}}},
        {"projects", cardsObject},
        {"areas", cardsObject},
        {"mocs", QJsonArray()},
        {"skills", QJsonArray()},
        {"archives", QJsonArray()},
        {"ingestLog", QJsonArray()},
        {"freshness", QJsonObject{{"email", 1.7e12}}},
    };
    return Json::compact(m);
}

} // namespace MissionBenchFeed
