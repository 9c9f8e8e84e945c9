#pragma once

#include "core/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Feeds as a home base sends them, for the Mission Control tests.
namespace MissionFixtures {

// script and text together name the work: MissionJobs keeps a pending chip as
// brain-email-archive|gm:main and hides its row by the text alone. Tests that compare keys depend
// on both strings.
inline QJsonObject chip(const QString& label, const QString& script, const QString& text, bool billed = false)
{
    return {{"label", label}, {"script", script}, {"text", text}, {"billed", billed}};
}

// The text holds a line break, so code that decodes or shows a row meets more than one line. The
// order of the buttons counts, since tests pick the first or the last.
inline QJsonObject row(const QString& id, const QJsonArray& buttons,
                       const QString& title = QStringLiteral("Subject"))
{
    return {{"id", id},        {"source", "Gmail"},      {"title", title},
            {"when", "09:14"}, {"text", "Hello\nthere"}, {"buttons", buttons}};
}

inline QJsonObject todo(const QString& path, int line)
{
    return {{"path", path}, {"line", line}, {"raw", "- [ ] Call"}, {"mark", " "}, {"text", "Call"}};
}

inline QJsonObject cards()
{
    return {{"cards", QJsonArray{QJsonObject{{"name", "Roof"},
                                             {"path", "1 Projects/Roof.md"},
                                             {"phase", "build"},
                                             {"next", "quote"},
                                             {"blocked", ""},
                                             {"updated", "2d"},
                                             {"drift", false},
                                             {"todos", QJsonArray{todo("1 Projects/Roof.md", 4)}}}}},
            {"done", QJsonArray{QJsonObject{{"done", "Mon"}, {"file", "Roof"}, {"text", "Measure"}}}}};
}

// A feed with something in every list. tag marks its texts so tests can tell feeds apart.
inline QJsonObject feed(const QString& tag = QStringLiteral("main"))
{
    // The event goes into the feed twice, under today and under the upcoming calendar, so its
    // title, such as Standup main, identifies the feed in both places. The outer QString makes the
    // sum a plain string even where Qt's string builder is switched on.
    const QJsonObject event{
        {"time", "10:00"}, {"title", QString("Standup " + tag)}, {"location", ""}, {"calendar", "Work"}};
    return {
        {"version", 3},
        {"at", 1'700'000'000'000.0},
        {"counts", QJsonObject{{"emailUnread", 2}, {"emailRows", 1}, {"textUnread", 5}, {"textRows", 1}}},
        {"today",
         QJsonObject{
             {"calendar", QJsonArray{event}},
             {"due", QJsonArray{QJsonObject{{"path", "2 Areas/Home.md"},
                                            {"line", 7},
                                            {"raw", "- [ ] Bins 📅 2024-01-01"},
                                            {"mark", " "},
                                            {"text", "Bins"},
                                            {"due", "today"},
                                            {"file", "Home"},
                                            {"overdue", false}}}},
             {"ingest", QJsonObject{{"total", 3},
                                    {"rows", QJsonArray{QJsonObject{{"name", "Scan 1"},
                                                                    {"path", "0 Ingest/scan1.pdf"},
                                                                    {"kind", "scan"},
                                                                    {"age", "1h"},
                                                                    {"gist", "A letter"},
                                                                    {"proposed", "Finance/Bank"},
                                                                    {"private", "an account number"}}}}}},
             {"next",
              QJsonArray{QJsonObject{{"name", "Roof"},
                                     {"path", "1 Projects/Roof.md"},
                                     {"discreet", false},
                                     {"todo", todo("1 Projects/Roof.md", 4)}},
                         QJsonObject{{"name", "Health"}, {"path", "2 Areas/Health.md"}, {"discreet", true}}}},
         }},
        {"email",
         QJsonArray{row(QString("mail-" + tag),
                        QJsonArray{chip("archive", "brain-email-archive", QString("gm:" + tag)),
                                   chip("respond", "brain-email-respond", QString("gm:" + tag), true)})}},
        {"messages",
         QJsonArray{row(
             QString("text-" + tag),
             QJsonArray{chip("triage", "brain-imessage-triage-item", QString("im:" + tag), true),
                        chip("add to calendar", "brain-calendar-add", QString("Lunch|Fri|12:00|" + tag))})}},
        {"textDrift", QString("drift " + tag)},
        {"calendar",
         QJsonObject{
             {"upcoming", QJsonArray{QJsonObject{{"day", "Today"}, {"events", QJsonArray{event}}}}},
             {"calendars", QJsonArray{QJsonObject{{"name", "Work"}, {"kind", "caldav"}, {"count", 4}}}},
             {"synced", "12:00"}}},
        {"projects", cards()},
        {"areas", QJsonObject{{"cards", QJsonArray{}}, {"done", QJsonArray{}}}},
        {"mocs", QJsonArray{QJsonObject{{"name", "Garden"}, {"label", "Garden MOC"}}}},
        {"skills", QJsonArray{QJsonObject{{"name", "triage"}, {"text", "Files notes"}}}},
        {"archives", QJsonArray{QJsonObject{
                         {"done", "Tue"}, {"glyph", "✓"}, {"text", "Paint"}, {"file", "Roof"}, {"line", 9}}}},
        {"ingestLog", QJsonArray{QJsonObject{{"stamp", "s1"},
                                             {"when", "10:02"},
                                             {"who", "claude"},
                                             {"what", "Filed scan"},
                                             {"heading", "Today"},
                                             {"undo", "uid-1"}}}},
        {"freshness", QJsonObject{{"email", 1'700'000'000'000.0}, {"messages", 1'700'000'001'000.0}}},
    };
}

// Serves as the body of an HTTP reply. A socket frame needs the feed or job wrapped in an object
// with its type first.
inline QByteArray bytes(const QJsonObject& o)
{
    return Json::compact(o);
}

// The default text gm:main is that of the mail chips in feed(), so the job belongs to that row;
// pass another chip's text to tie it to another row. The label gives lines such as Archive in 4 s.
// detail starts empty, and a test that needs a reason for a failure sets it afterwards.
inline QJsonObject job(const QString& id, const QString& state,
                       const QString& text = QStringLiteral("gm:main"), bool hides = true)
{
    return {{"id", id},         {"script", "brain-email-archive"},
            {"text", text},     {"label", "archive"},
            {"billed", false},  {"hides", hides},
            {"undoable", true}, {"state", state},
            {"detail", ""}};
}

} // namespace MissionFixtures
