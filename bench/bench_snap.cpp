// Reading a 2 MB Mission Control snapshot into the widgets' Snap, beside parsing the same bytes
// with QJsonDocument alone (each made and dropped in the loop). Every screen widget and the stack
// decode the snapshot at each timeline; it may never cost more than 1.5 parses. Read in one pass
// without a document, it costs about 0.4 of one (when written); the goal leaves room for a busy
// machine.
#include "Alternation.h"

#include "widget/Snap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qsizetype kTargetBytes = 2 * 1024 * 1024;

QString words(int i, int n)
{
    static const char* const pool[] = {"review",  "the",       "draft", "for",   "Lizard", "invoice",
                                       "vet",     "quarterly", "plan",  "notes", "scan",   "inbox",
                                       "project", "Tarnvale",  "call",  "back"};
    QStringList out;
    for (int k = 0; k < n; ++k)
        out.append(QString::fromLatin1(pool[(i * 7 + k * 3) % 16]));
    return out.join(u' ');
}

// Rows carry many keys the widgets never read, as the feed does (ids, paths, counts, buttons).
QJsonObject extras(int i)
{
    return QJsonObject{{"id", QStringLiteral("row-%1-7f3a9c").arg(i)},
                       {"path", QStringLiteral("Projects/Area %1/note %2.md").arg(i % 13).arg(i)},
                       {"score", i * 0.25},
                       {"flags", QJsonArray{"a", "b", i % 2 == 0}},
                       {"actions", QJsonArray{QJsonObject{{"label", "Archive"}, {"verb", "archive"}},
                                              QJsonObject{{"label", "Reply"}, {"verb", "reply"}}}}};
}

QJsonObject with(QJsonObject o, const QJsonObject& more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QByteArray snapshot()
{
    QJsonObject root{{"at", 1.8e12}, {"freshness", QJsonObject{{"mail", 12}, {"vault", 3}}}};
    QJsonArray events, due, ingestRows, next, email, messages, days, mocs, skills, archives, log, projects,
        areas;
    for (int i = 0; i < 20; ++i)
        events.append(
            with(QJsonObject{{"time", "9:30a"}, {"title", words(i, 5)}, {"location", "Room 4"}}, extras(i)));
    for (int i = 0; i < 60; ++i)
        due.append(with(
            QJsonObject{
                {"text", words(i, 8)}, {"due", "2027-01-15"}, {"file", "Admin.md"}, {"overdue", i % 5 == 0}},
            extras(i)));
    for (int i = 0; i < 120; ++i)
        ingestRows.append(
            with(QJsonObject{{"name", words(i, 3)}, {"kind", "scan"}, {"age", "2d"}, {"gist", words(i, 12)}},
                 extras(i)));
    for (int i = 0; i < 40; ++i)
        next.append(QJsonObject{
            {"name", words(i, 2)}, {"discreet", false}, {"todo", QJsonObject{{"text", words(i, 6)}}}});
    root.insert("today", QJsonObject{{"calendar", events},
                                     {"due", due},
                                     {"ingest", QJsonObject{{"total", 120}, {"rows", ingestRows}}},
                                     {"next", next}});
    for (int i = 0; i < 14; ++i) {
        QJsonArray dayEvents;
        for (int k = 0; k < 10; ++k)
            dayEvents.append(with(
                QJsonObject{{"time", "2pm"}, {"title", words(i + k, 4)}, {"location", " Zoom "}}, extras(k)));
        days.append(QJsonObject{{"day", QStringLiteral("2027-01-%1").arg(15 + i)}, {"events", dayEvents}});
    }
    root.insert("calendar", QJsonObject{{"upcoming", days}});
    for (int i = 0; i < 80; ++i) {
        QJsonArray todos;
        for (int k = 0; k < 5; ++k)
            todos.append(QJsonObject{{"text", words(i + k, 7)}, {"file", "x.md"}});
        projects.append(
            with(QJsonObject{{"name", words(i, 2)}, {"drift", i % 3 == 0}, {"todos", todos}}, extras(i)));
        if (i < 30)
            areas.append(
                with(QJsonObject{{"name", words(i, 2)}, {"drift", false}, {"todos", todos}}, extras(i)));
    }
    root.insert("projects", QJsonObject{{"cards", projects}});
    root.insert("areas", QJsonObject{{"cards", areas}});
    for (int i = 0; i < 200; ++i)
        mocs.append(with(QJsonObject{{"label", words(i, 3)}}, extras(i)));
    for (int i = 0; i < 100; ++i)
        skills.append(with(QJsonObject{{"name", words(i, 2)}, {"text", words(i, 15)}}, extras(i)));
    for (int i = 0; i < 500; ++i)
        archives.append(
            QJsonObject{{"done", "2027-01-14"}, {"glyph", "✓"}, {"text", words(i, 9)}, {"file", "a.md"}});
    root.insert("mocs", mocs);
    root.insert("skills", skills);
    root.insert("archives", archives);
    // Mail, texts and the log grow until the document reaches its size.
    int i = 0;
    while (QJsonDocument(root).toJson(QJsonDocument::Compact).size() < kTargetBytes) {
        for (int k = 0; k < 200; ++k, ++i) {
            email.append(with(QJsonObject{{"title", words(i, 6)}, {"when", "9:41"}, {"text", words(i, 25)}},
                              extras(i)));
            if (k % 2 == 0)
                messages.append(with(
                    QJsonObject{{"title", words(i, 2)}, {"when", "Tue"}, {"text", words(i, 12)}}, extras(i)));
            log.append(QJsonObject{{"when", "2027-01-15 09:40"}, {"who", "agent"}, {"what", words(i, 10)}});
        }
        root.insert("email", email);
        root.insert("messages", messages);
        root.insert("ingestLog", log);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

const QByteArray& body()
{
    static const QByteArray b = snapshot();
    return b;
}

// Each iteration reads the whole 2 MB snapshot each way.
void BM_SnapDecode(benchmark::State& state)
{
    bench::alternate(
        state, "snap: decode a 2 MB mission.json", 0.75,
        [] { benchmark::DoNotOptimize(QJsonDocument::fromJson(body())); },
        [&] {
            std::optional<Snap> snap = Snap::decode(body());
            if (!snap)
                state.SkipWithError("the snapshot did not decode");
            benchmark::DoNotOptimize(snap);
        });
}

} // namespace

BENCHMARK(BM_SnapDecode)->Iterations(20)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The snapshot is made before any timing, so neither side pays for the heap it leaves behind.
    body();
    return bench::run(argc, argv);
}
