/*
 * Builds the day's rows by walking the vault's notes. mission() starts the download budget,
 * settles the layout and hands it to due() and next(), which share that budget. Both gather rows
 * folder by folder, count a note once by its relative path and sort at the end, so the order of
 * the walk shows only where rows tie.
 */
#include "phone/VaultFeed.h"

#include "phone/VaultClock.h"
#include "phone/VaultLayout.h"
#include "phone/VaultMarkdown.h"
#include "phone/VaultScan.h"
#include "phone/VaultState.h"
#include "phone/VaultText.h"

#include <QSet>

#include <algorithm>

namespace {

// The locale's order, made total: texts it ranks alike fall back to their exact order.
int localized(const QCollator& collator, const QString& a, const QString& b)
{
    const int order = collator.compare(a, b);
    // With a plain 0 for two different folder names, the sort in next() could mix their groups.
    return order != 0 ? order : a.compare(b);
}

// The layout's folders in the given roles, each once: two roles may name one folder.
QStringList distinct(const QStringList& folders)
{
    QStringList out;
    for (const QString& folder : folders) {
        // The first mention keeps its place: projects and areas both set to "Work" give one walk.
        // "Work" and "Work/Areas" differ as text and both stay, so the callers still check each
        // note.
        if (!out.contains(folder))
            out.append(folder);
    }
    return out;
}

// "1 Projects/Alpha/Plan.md" gives "1 Projects", an empty path an empty text. A layout folder
// "Work/Projects" counts as "Work", so its notes share a group with those of "Work/Areas".
QString topFolder(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0);
}

} // namespace

Mission VaultFeed::mission(const QString& vault)
{
    VaultState::startBudget(VaultState::feedBudget);
    const VaultLayout layout = VaultLayout::load(vault);
    Mission feed;
    feed.version = 0;
    feed.at = double(VaultClock::now().toMSecsSinceEpoch());
    feed.today.due = due(vault, layout);
    feed.today.next = next(vault, layout);
    return feed;
}

QList<Mission::Due> VaultFeed::due(const QString& vault, const VaultLayout& layout)
{
    static const QRegularExpression dueDate =
        VaultText::pattern(QStringLiteral("\U0001F4C5\\s*(\\d{4}-\\d{2}-\\d{2})"));
    const QString today = VaultClock::day();

    QList<Mission::Due> rows;
    QSet<QString> seen;
    for (const QString& folder : distinct({layout.projects, layout.areas, layout.ingest, layout.journal})) {
        QList<VaultFile> files;
        VaultScan::scan(folder, vault, files, false);
        VaultScan::fetch(files);
        for (const VaultFile& file : std::as_const(files)) {
            // Nested layout folders list a note twice; it counts once.
            if (seen.contains(file.rel))
                continue;
            // Marked before the read, so a note that cannot be read is not tried again through a
            // second folder.
            seen.insert(file.rel);
            const std::optional<QString> text = VaultScan::read(vault, file);
            if (!text)
                continue;
            for (const VaultTask& task : VaultScan::checkboxLines(*text, file.rel)) {
                if (VaultScan::isClosed(task.mark))
                    continue;
                const QRegularExpressionMatch m = dueDate.match(task.text);
                if (!m.hasMatch())
                    continue;
                const QString date = m.captured(1);
                // Year-month-day texts of fixed width compare like dates. With today "2025-03-10",
                // "2025-03-09" stays as overdue, "2025-03-10" stays without that flag and
                // "2025-03-11" is skipped.
                if (date > today)
                    continue;
                // Line and raw text travel with the row because VaultEdits::setTodo finds the
                // checkbox by them.
                rows.append({task.path, task.line, task.raw, task.mark, VaultMarkdown::taskText(task.text),
                             date, file.name, date < today});
            }
        }
    }

    const QCollator collator = VaultText::collator();
    std::stable_sort(rows.begin(), rows.end(), [&collator](const Mission::Due& a, const Mission::Due& b) {
        if (a.due != b.due)
            return a.due < b.due;
        if (a.file != b.file)
            return localized(collator, a.file, b.file) < 0;
        // The file is a bare name here, so two notes called "Plan" in different folders interleave
        // by line number.
        return a.line < b.line;
    });
    return rows;
}

QList<Mission::Next> VaultFeed::next(const QString& vault, const VaultLayout& layout)
{
    QList<Mission::Next> rows;
    QSet<QString> seen;
    for (const QString& folder : distinct({layout.projects, layout.areas})) {
        for (const VaultRollup& rollup : VaultScan::rollups(vault, folder)) {
            if (seen.contains(rollup.file.rel))
                continue;
            seen.insert(rollup.file.rel);
            // Decided before the to-dos are looked up, so the row carries none and appears even
            // when the note has nothing open. The note's name is lowered but the list is not:
            // entries match only in lower case.
            if (layout.discreet.contains(rollup.file.name.toLower())) {
                rows.append({rollup.file.name, rollup.file.rel, true, std::nullopt});
                continue;
            }
            const QList<VaultTask> tasks = VaultScan::openTasks(vault, rollup);
            if (tasks.isEmpty())
                continue;
            const VaultTask& first = tasks.first();
            rows.append({rollup.file.name, rollup.file.rel, false,
                         Mission::Todo{first.path, first.line, first.raw, first.mark, first.text}});
        }
    }

    const QCollator collator = VaultText::collator();
    std::stable_sort(rows.begin(), rows.end(), [&collator](const Mission::Next& a, const Mission::Next& b) {
        const QString ta = topFolder(a.path);
        const QString tb = topFolder(b.path);
        if (ta == tb)
            return localized(collator, a.name, b.name) < 0;
        return localized(collator, ta, tb) < 0;
    });
    return rows;
}
