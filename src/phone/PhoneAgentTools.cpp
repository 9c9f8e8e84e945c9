/*
 * Runs the tools through which a model reads and changes the user's vault and calendar, and
 * supplies their schemas, the system prompt and the wording of the permission question. run()
 * picks a helper by tool name; apart from the calendar, each needs the vault root, and each
 * returns text with an error flag. pinLine() and setTodo() both use matchLine() to turn a line the
 * model quoted loosely into the note's own. permitRequest() sees nothing but the input, so it
 * describes the real line only if pinLine() has been applied to that input first.
 */
#include "phone/PhoneAgentTools.h"

#include "phone/DevicePhoneCalendar.h"
#include "phone/VaultChoice.h"
#include "phone/VaultClock.h"
#include "phone/VaultEdits.h"
#include "phone/VaultFeed.h"
#include "phone/VaultLayout.h"
#include "phone/VaultMarkdown.h"
#include "phone/VaultPaths.h"
#include "phone/VaultScan.h"
#include "phone/VaultSearch.h"
#include "phone/VaultState.h"
#include "phone/VaultText.h"

#include <QJsonValue>

namespace {

using Result = PhoneAgentTools::Result;

// The three limits are counted in graphemes by VaultText, not in QChars. A marker such as the one
// for a cut note comes on top.
constexpr qsizetype kNoteLimit = 24000;
constexpr qsizetype kAskBodyLimit = 160;
constexpr qsizetype kCaptureNameLimit = 80;

// Every argument is a string; anything else reads as empty.
QString argument(const QJsonObject& input, QLatin1StringView key)
{
    const QJsonValue value = input.value(key);
    return value.isString() ? value.toString() : QString();
}

// A failure is an ordinary result with the error flag set, so helpers return it like any other
// answer.
Result fail(const QString& text)
{
    return Result{text, true};
}

Result calendarWeek(const DeviceCalendar::Kept& kept)
{
    const std::optional<PhoneCalendar::LocalCalendar> week = DevicePhoneCalendar::readNow(kept);
    // A calendar that cannot be read and one without any days get the same answer. Days without
    // events are still days, and dayText() writes them out.
    if (!week || week->upcoming.isEmpty())
        return fail(QStringLiteral("Calendar access is not granted on this computer."));
    QStringList days;
    for (const Mission::Day& day : week->upcoming)
        days.append(PhoneAgentTools::dayText(day));
    return Result{days.join(QLatin1Char('\n')), false};
}

Result searchNotes(const QString& vault, const QJsonObject& input)
{
    const QString query = argument(input, QLatin1StringView("query")).trimmed();
    if (query.isEmpty())
        return fail(QStringLiteral("Empty query."));
    // A search has a shorter budget of its own, and reads the layout under it.
    VaultState::startBudget(VaultState::searchBudget);
    const VaultLayout layout = VaultLayout::load(vault);
    const QList<Mission::SearchHit> hits = VaultSearch::search(vault, layout, query);
    // Finding nothing is an answer and not a failure, so the error flag stays off; the same holds
    // for the empty lists of nextActions() and dueToday().
    if (hits.isEmpty())
        return Result{QStringLiteral("No note title holds every word of \"%1\".").arg(query), false};
    QStringList entries;
    // The path stands alone on its line, so that the model can pass it to read_note unchanged.
    for (const Mission::SearchHit& hit : hits)
        entries.append(hit.path + QStringLiteral("\n  ") + hit.title + QStringLiteral(": ") + hit.excerpt);
    return Result{entries.join(QLatin1Char('\n')), false};
}

Result readNote(const QString& vault, const QJsonObject& input)
{
    const QString path = argument(input, QLatin1StringView("path"));
    // A check of the text alone, before the disk is touched. "Areas/Home.md" passes; "/Home.md",
    // "../Home.md", "Home.txt" and an empty path do not, and neither does "a..b.md", as two dots
    // are refused anywhere.
    if (!path.endsWith(QLatin1StringView(".md")) || path.contains(QLatin1StringView("..")) ||
        path.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("Not a note path."));
    // Brings an evicted note down within the budget; a path whose links lead out of the vault reads
    // as no note at all.
    const std::optional<QString> text = VaultScan::readNote(vault, path);
    if (!text)
        return fail(
            QStringLiteral("That note is not on this computer (the vault's sync has not brought it down)."));
    // Stands before the length check, so that not even the first part of a private note is
    // returned.
    if (VaultMarkdown::isPrivate(*text))
        return fail(QStringLiteral("That note is private."));
    // A note of exactly 24000 graphemes goes out whole; from 24001 on it is cut and marked, so
    // that the model can tell the text goes on.
    if (VaultText::graphemeCount(*text) > kNoteLimit)
        return Result{VaultText::graphemePrefix(*text, kNoteLimit) + QStringLiteral("\n\u2026(cut)"), false};
    return Result{*text, false};
}

Result nextActions(const QString& vault, const VaultLayout& layout)
{
    const QList<Mission::Next> rows = VaultFeed::next(vault, layout);
    if (rows.isEmpty())
        return Result{QStringLiteral("No next actions found."), false};
    QStringList entries;
    for (const Mission::Next& row : rows) {
        if (row.todo)
            entries.append(row.name + QStringLiteral(": ") + row.todo->text + QStringLiteral("\n  path: ") +
                           row.todo->path + QStringLiteral("\n  line: ") + row.todo->raw);
        else
            entries.append(row.name + QStringLiteral(": (private)"));
    }
    return Result{entries.join(QLatin1Char('\n')), false};
}

Result dueToday(const QString& vault, const VaultLayout& layout)
{
    const QList<Mission::Due> rows = VaultFeed::due(vault, layout);
    if (rows.isEmpty())
        return Result{QStringLiteral("Nothing due today."), false};
    QStringList entries;
    for (const Mission::Due& row : rows) {
        // The first line is for reading; path and line below it are what mark_done and
        // archive_todo take as input.
        QString entry = row.due;
        if (row.overdue)
            entry += QStringLiteral(" (overdue)");
        entry += QStringLiteral(": ") + row.text + QStringLiteral(" \u2014 ") + row.file +
                 QStringLiteral("\n  path: ") + row.path + QStringLiteral("\n  line: ") + row.raw;
        entries.append(entry);
    }
    return Result{entries.join(QLatin1Char('\n')), false};
}

// Serves mark_done and archive_todo alike. The line is matched against the note as it stands now,
// even if pinLine() did so earlier, because the note can have changed while the user was being
// asked.
Result setTodo(const QString& vault, const VaultLayout& layout, const QJsonObject& input, bool cancel)
{
    const QString path = argument(input, QLatin1StringView("path"));
    const QString line = argument(input, QLatin1StringView("line"));
    // No download here: an evicted note answers at once. A path that leaves the vault is no note.
    const std::optional<QString> file = VaultPaths::inside(vault, path);
    const std::optional<QString> text = file ? VaultScan::read(vault, *file) : std::nullopt;
    if (!text)
        return fail(QStringLiteral("That note is not on this computer."));
    // From here on the note's own line is used, not the model's wording of it.
    const std::optional<QString> matched = PhoneAgentTools::matchLine(line, *text);
    if (!matched)
        return fail(QStringLiteral("No single checkbox in %1 matches that line. Call next_actions or "
                                   "read_note and pass the exact line.")
                        .arg(path));
    // Exactly one of the two flags is true: done for mark_done, cancelled for archive_todo.
    const VaultEdits::TodoEdit edit = VaultEdits::setTodo(path, -1, *matched, !cancel, cancel, layout, vault);
    if (edit.error)
        return fail(*edit.error);
    return Result{QStringLiteral("Done. The line now reads: ") + edit.line, false};
}

Result captureNote(const QString& vault, const VaultLayout& layout, const QJsonObject& input)
{
    // captureName() always gives a usable name, so a missing or empty title does not stop the
    // capture.
    const QString name = PhoneAgentTools::captureName(argument(input, QLatin1StringView("title")).trimmed());
    const QString body = argument(input, QLatin1StringView("body"));
    const std::optional<QString> folder = VaultEdits::captureFolder(layout, vault);
    if (!folder)
        return fail(QStringLiteral("Could not save: the capture folder leads out of the vault."));
    // The front matter ends with a blank line before the body. The body is written as given; a
    // missing one leaves a note with front matter alone.
    const QString content = QStringLiteral("---\ncreated: ") + VaultClock::day() +
                            QStringLiteral("\nsource: tarnvale-phone\n---\n\n") + body + QLatin1Char('\n');
    // Written whole under a fresh name: never over a note that is there, nor over an evicted one.
    const VaultEdits::Creation created = VaultEdits::createNote(*folder, name, content.toUtf8(), true);
    if (created.error)
        return fail(QStringLiteral("Could not save: ") + *created.error);
    // Names the file createNote() reports and not the requested name, since the two can differ
    // when a fresh name was needed.
    return Result{QStringLiteral("Saved as ") + layout.ingest + QLatin1Char('/') + created.fileName +
                      QLatin1Char('.'),
                  false};
}

// The checkbox text of a line as the model passed it, for the ask and the loose match.
QString taskOf(const QString& line)
{
    // The bullet must go first, because the box pattern only matches at the start: "  - [ ] Buy
    // seeds" becomes "[ ] Buy seeds", then "Buy seeds". Any single character counts as the box's
    // state.
    static const QRegularExpression leading = VaultText::pattern(QStringLiteral("^[ \\t*-]+"));
    static const QRegularExpression box = VaultText::pattern(QStringLiteral("^\\[.\\]\\s*"));
    return VaultMarkdown::taskText(
        VaultText::replaced(VaultText::replaced(line, leading, QString()), box, QString()));
}

} // namespace

// The names must be spelled as in run(), writeTools() and permitRequest(), which compare them as
// plain strings. The descriptions are all the model knows of a tool, so a change of wording can
// change how it calls one.
const QJsonArray& PhoneAgentTools::tools()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QJsonArray definitions = [] {
        const QString pathOfNote = QStringLiteral("Vault-relative path of the note");
        const QString exactLine = QStringLiteral("The checkbox line, exactly as a tool returned it");
        return QJsonArray{
            toolSchema(
                QStringLiteral("search_notes"),
                QStringLiteral("Find notes in the user's vault whose title holds every word of the "
                               "query. Returns path, title and a short excerpt for the newest matches."),
                {{QStringLiteral("query"), QStringLiteral("Words to look for in note titles")}},
                {QStringLiteral("query")}),
            toolSchema(
                QStringLiteral("read_note"),
                QStringLiteral("The full text of one note, by the path search_notes or next_actions gave."),
                {{QStringLiteral("path"), QStringLiteral("Vault-relative path ending in .md")}},
                {QStringLiteral("path")}),
            toolSchema(QStringLiteral("next_actions"),
                       QStringLiteral("The first open checkbox on every active project and area: the "
                                      "user's next actions."),
                       {}, {}),
            toolSchema(QStringLiteral("due_today"),
                       QStringLiteral("Checkbox lines due today or overdue, with their notes."), {}, {}),
            toolSchema(QStringLiteral("calendar"),
                       QStringLiteral("The user's calendar for the next seven days, from this computer."), {},
                       {}),
            toolSchema(
                QStringLiteral("mark_done"),
                QStringLiteral("Tick one checkbox in a note: [x] plus today's \u2705 date. Use the path "
                               "and the exact line that next_actions or due_today gave. The user may "
                               "be asked to allow it first."),
                {{QStringLiteral("path"), pathOfNote}, {QStringLiteral("line"), exactLine}},
                {QStringLiteral("path"), QStringLiteral("line")}),
            toolSchema(
                QStringLiteral("archive_todo"),
                QStringLiteral("Cancel one checkbox in a note ([-] plus today's \u274c date): it leaves "
                               "the next actions without being done. Same inputs as mark_done."),
                {{QStringLiteral("path"), pathOfNote}, {QStringLiteral("line"), exactLine}},
                {QStringLiteral("path"), QStringLiteral("line")}),
            toolSchema(
                QStringLiteral("capture_note"),
                QStringLiteral("Save a new note in the user's capture folder for later filing. Use for "
                               "ideas, todos, or anything the user asks you to remember."),
                {{QStringLiteral("title"), QStringLiteral("A short title; becomes the file name")},
                 {QStringLiteral("body"), QStringLiteral("The note's text, in Markdown")}},
                {QStringLiteral("title"), QStringLiteral("body")}),
        };
    }();
    return definitions;
}

// Declares every property a string, which fits argument(): it reads a value of any other type as
// empty. A tool without inputs gets an empty properties object and an empty required list.
QJsonObject PhoneAgentTools::toolSchema(const QString& name, const QString& description,
                                        const QList<std::pair<QString, QString>>& properties,
                                        const QStringList& required)
{
    QJsonObject props;
    for (const auto& [property, text] : properties)
        props.insert(property, QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                           {QStringLiteral("description"), text}});
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("strict"), true},
        {QStringLiteral("input_schema"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                     {QStringLiteral("properties"), props},
                     {QStringLiteral("required"), QJsonArray::fromStringList(required)},
                     {QStringLiteral("additionalProperties"), false}}},
    };
}

// permitRequest() has a question for these same three names. A new tool that writes needs an entry
// here, a question there and a branch in run().
const QSet<QString>& PhoneAgentTools::writeTools()
{
    static const QSet<QString> names{QStringLiteral("mark_done"), QStringLiteral("archive_todo"),
                                     QStringLiteral("capture_note")};
    return names;
}

PhoneAgentTools::Result PhoneAgentTools::run(const QString& name, const QJsonObject& input,
                                             const VaultChoice::Kept& kept,
                                             const DeviceCalendar::Kept& calendar)
{
    // Comes before the vault lookup, so the calendar also answers when no vault was picked.
    if (name == u"calendar")
        return calendarWeek(calendar);
    const std::optional<QString> vault = VaultChoice::root(kept);
    if (!vault)
        return fail(QStringLiteral(
            "No vault folder is kept on this computer. The user can pick it in Settings \u2192 Vault."));
    // Started before the layout is loaded, so that loading it already falls under the budget.
    // search_notes then starts a budget of its own and loads the layout again.
    VaultState::startBudget(VaultState::toolBudget);
    const VaultLayout layout = VaultLayout::load(*vault);

    if (name == u"search_notes")
        return searchNotes(*vault, input);
    if (name == u"read_note")
        return readNote(*vault, input);
    if (name == u"next_actions")
        return nextActions(*vault, layout);
    if (name == u"due_today")
        return dueToday(*vault, layout);
    if (name == u"mark_done")
        return setTodo(*vault, layout, input, false);
    if (name == u"archive_todo")
        return setTodo(*vault, layout, input, true);
    if (name == u"capture_note")
        return captureNote(*vault, layout, input);
    // Reached only with a vault in place; without one, an unknown name gets the message about the
    // missing vault folder.
    return fail(QStringLiteral("Unknown tool %1.").arg(name));
}

// capture_note writes too but takes no line, so there is nothing in it to pin.
bool PhoneAgentTools::editsLine(const QString& name)
{
    return name == u"mark_done" || name == u"archive_todo";
}

// Replaces the model's line by the one the note holds, so that the question to the user and the
// later edit speak of the same text. Whenever no line can be settled on, the input comes back
// unchanged and the reason is left for run() to report.
QJsonObject PhoneAgentTools::pinLine(const QString& name, const QJsonObject& input,
                                     const VaultChoice::Kept& kept)
{
    if (!editsLine(name))
        return input;
    const std::optional<QString> vault = VaultChoice::root(kept);
    if (!vault)
        return input;
    // Read as the edit reads it: no download, nothing outside the vault.
    VaultState::startBudget(VaultState::toolBudget);
    const std::optional<QString> file =
        VaultPaths::inside(*vault, argument(input, QLatin1StringView("path")));
    const std::optional<QString> text = file ? VaultScan::read(*vault, *file) : std::nullopt;
    if (!text)
        return input;
    const std::optional<QString> matched = matchLine(argument(input, QLatin1StringView("line")), *text);
    if (!matched)
        return input;
    // Works on a copy in which only "line" changes; the path and any other argument stay as the
    // model gave them.
    QJsonObject pinned = input;
    pinned.insert(QStringLiteral("line"), *matched);
    return pinned;
}

// Reads no file. The tools that only read, and unknown names, get no question.
std::optional<PhoneAgentTools::Ask> PhoneAgentTools::permitRequest(const QString& name,
                                                                   const QJsonObject& input)
{
    if (editsLine(name)) {
        // Keeps the part after the last slash: "Projects/Garden.md" is shown as "Garden", and a
        // path without a slash is taken whole.
        QString note = argument(input, QLatin1StringView("path")).section(QLatin1Char('/'), -1);
        note.remove(QLatin1StringView(".md"));
        const QString task = taskOf(argument(input, QLatin1StringView("line")));
        return Ask{name == u"mark_done" ? QStringLiteral("Mark done") : QStringLiteral("Archive todo"),
                   task + QStringLiteral("\nin ") + note};
    }
    if (name == u"capture_note") {
        // Read directly and not through argument(), which would make a missing title look like an
        // empty one; only the missing one becomes "Untitled". The title is shown as the model
        // wrote it, before captureName() cleans it for the file name.
        const QJsonValue title = input.value(QLatin1StringView("title"));
        const QString body = argument(input, QLatin1StringView("body"));
        return Ask{QStringLiteral("Save a note"),
                   (title.isString() ? title.toString() : QStringLiteral("Untitled")) + QLatin1Char('\n') +
                       VaultText::graphemePrefix(body, kAskBodyLimit)};
    }
    return std::nullopt;
}

// The day and the folder names are fixed when the prompt is built, so a prompt kept past midnight
// or past a change of vault no longer fits.
QString PhoneAgentTools::systemPrompt(const VaultChoice::Kept& kept)
{
    QStringList paragraphs{
        QStringLiteral(
            "You are Quorrel, the assistant inside the user's second-brain app on their computer. No "
            "home base is in reach, so you run on this computer with tools over the user's Obsidian "
            "vault, a folder on this computer: reads, plus three writes (mark_done, archive_todo, "
            "capture_note) that may wait for the user to allow them."),
        QStringLiteral("Change the vault only when the user asks for that change. To tick or cancel a todo, "
                       "pass the exact path and line a tool gave you."),
        QStringLiteral("Answer from the vault when the question is about the user's notes, projects, areas, "
                       "tasks or calendar: call a tool first, then answer. Cite notes by their title. Say "
                       "plainly when the vault has nothing on a topic."),
        QStringLiteral(
            "Keep replies short and direct. No preamble, no closing offers. Use short paragraphs; a "
            "list only for parallel items."),
        QStringLiteral("Today is ") + VaultClock::day() + QLatin1Char('.'),
    };
    if (const std::optional<QString> vault = VaultChoice::root(kept)) {
        const VaultLayout layout = VaultLayout::load(*vault);
        // One arg() call with all six names fills the places in a single pass, so a folder name
        // that contains something like "%2" is not filled in again.
        paragraphs.append(
            QStringLiteral("Vault folders: projects in \"%1\", areas in \"%2\", capture in "
                           "\"%3\", daily notes in \"%4\", reference in \"%5\", permanent notes "
                           "in \"%6\".")
                .arg(layout.projects, layout.areas, layout.ingest, layout.journal, layout.resources,
                     layout.zettelkasten));
    } else {
        // Prepares the model for the failure run() returns in this case. The calendar is not
        // affected.
        paragraphs.append(
            QStringLiteral("No vault folder is kept on this computer yet, so the vault tools will "
                           "fail; tell the user to pick it in Settings \u2192 Vault if they ask "
                           "about their notes."));
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Looks for the line in three passes, strictest first, and returns it as the note has it. The
// first two take the first hit; only the loose third insists on a single one, because there two
// hits can be different tasks.
std::optional<QString> PhoneAgentTools::matchLine(const QString& line, const QString& text)
{
    // Lines as every vault writer numbers them: a "\r" of a CRLF note is not part of the line.
    const QList<VaultLine> lines = VaultText::lines(text);
    for (const VaultLine& l : lines) {
        if (l.text == line)
            return line;
    }
    // Forgives lost or added blanks at the ends, such as the indent of a nested checkbox. The
    // returned text has the note's blanks, so the edit can find it exactly.
    const QString trimmed = VaultText::trimBlanks(line);
    for (const VaultLine& l : lines) {
        if (VaultText::trimBlanks(l.text) == trimmed)
            return l.text;
    }
    // Needs no room for an indent, as it is applied to the trimmed line.
    static const QRegularExpression box = VaultText::pattern(QStringLiteral("^[-*]\\s*\\[.\\]\\s*"));
    // The loose pass considers only boxes with a blank or a slash in them. A ticked or cancelled
    // line can be found by the first two passes alone.
    static const QRegularExpression open = VaultText::pattern(QStringLiteral("^\\s*[-*]\\s*\\[[ /]\\]"));
    const QString probe = VaultMarkdown::taskText(VaultText::replaced(trimmed, box, QString())).toLower();
    // A probe of one to three graphemes would turn up inside unrelated lines, and an empty one is
    // contained in every line.
    if (VaultText::graphemeCount(probe) < 4)
        return std::nullopt;
    std::optional<QString> found;
    for (const VaultLine& l : lines) {
        // The probe may be just a part of the line, in any case: "buy milk" finds "- [ ] Buy milk
        // and eggs".
        if (!open.match(l.text).hasMatch() || !l.text.toLower().contains(probe))
            continue;
        // With "- [ ] Buy milk today" in the note as well, the same probe fits two lines; giving
        // up is better than changing the wrong one.
        if (found)
            return std::nullopt;
        found = l.text;
    }
    return found;
}

QString PhoneAgentTools::dayText(const Mission::Day& day)
{
    QStringList lines;
    for (const Mission::Event& event : day.events) {
        QString line = QStringLiteral("  ") + event.time + QLatin1Char(' ') + event.title;
        if (!event.location.isEmpty())
            line += QStringLiteral(" \u00b7 ") + event.location;
        lines.append(line);
    }
    // An empty day is written out, so that the model can tell a free day from one that is not
    // covered.
    if (lines.isEmpty())
        lines.append(QStringLiteral("  (nothing)"));
    return day.day + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

// Turns a title into a file name without its extension. `Q3: plan / "draft".` first becomes words
// with runs of spaces, then `Q3 plan draft .`, and after trimming `Q3 plan draft`.
QString PhoneAgentTools::captureName(const QString& title)
{
    // Refused characters become spaces instead of vanishing, so "a/b" gives "a b" and not "ab".
    // Blanks are collapsed afterwards, because this step can create new runs of them.
    static const QRegularExpression refused = VaultText::pattern(QStringLiteral("[\\\\/:*?\"<>|#^\\[\\]]"));
    static const QRegularExpression blanks = VaultText::pattern(QStringLiteral("\\s+"));
    QString name = VaultText::replaced(VaultText::replaced(title, refused, QStringLiteral(" ")), blanks,
                                       QStringLiteral(" "));
    qsizetype start = 0;
    qsizetype end = name.size();
    // Dots go as well as spaces: a leading one would hide the file on Unix systems, and Windows
    // does not keep a trailing one.
    const auto trims = [](QChar c) { return c == u' ' || c == u'.'; };
    while (start < end && trims(name.at(start)))
        ++start;
    while (end > start && trims(name.at(end - 1)))
        --end;
    name = name.mid(start, end - start);
    if (name.isEmpty())
        name = QStringLiteral("Phone capture ") + VaultClock::day();
    return VaultText::graphemePrefix(name, kCaptureNameLimit);
}
