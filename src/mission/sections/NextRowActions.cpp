/*
 * Builds the swipe and menu entries of a next-action row and carries them out. Each entry captures
 * what it needs by value and ends in open(), sendToAI() or setTodo(), which pass the work on to
 * the opener, the screen state or the notes.
 */
#include "mission/sections/NextRowActions.h"

#include "mission/MissionControlModel.h"
#include "mission/MissionJobs.h"
#include "mission/MissionNotes.h"
#include "mission/MissionScreenState.h"
#include "mission/sections/NextRow.h"

NextRowActions::NextRowActions(MissionControlModel& screen, Opener open)
    : m_screen(screen), m_open(std::move(open))
{}

RowActions NextRowActions::actions(const NextRow& row) const
{
    RowActions a;
    // The entries hold a copy of this object, so they still work after it is gone. The copy keeps
    // a reference to the screen, which must outlive them.
    const NextRowActions self = *this;
    const RowActions::Entry send{QStringLiteral("Send to AI"), QStringLiteral("sparkles"),
                                 RowActions::Tint::orange, RowActions::Role::normal,
                                 [self, next = row.next] { self.sendToAI(next); }};
    a.leading = {send};
    a.leadingFullSwipe = false;
    a.menu.append(send);
    if (const std::optional<Mission::Todo> todo = row.next.todo) {
        // Done and Archive share setTodo() and differ only in its flags: true, false for Done and
        // false, true for Archive.
        const RowActions::Entry done{QStringLiteral("Done"), QStringLiteral("checkmark"),
                                     RowActions::Tint::green, RowActions::Role::normal,
                                     [self, t = *todo] { self.setTodo(t, true, false); }};
        const RowActions::Entry archive{QStringLiteral("Archive"), QStringLiteral("archivebox"),
                                        RowActions::Tint::blue, RowActions::Role::normal,
                                        [self, t = *todo] { self.setTodo(t, false, true); }};
        a.trailing = {done, archive};
        a.trailingFullSwipe = true;
        a.menu.append(done);
        a.menu.append(archive);
    }
    a.menu.append({QStringLiteral("Open in Obsidian"), QStringLiteral("arrow.up.right.square"),
                   RowActions::Tint::none, RowActions::Role::normal, [self, row] { self.open(row); }});
    return a;
}

void NextRowActions::open(const NextRow& row) const
{
    // An empty std::function would throw when called, so without an opener nothing happens.
    if (m_open)
        m_open(row.noteLink());
}

void NextRowActions::sendToAI(const Mission::Next& next) const
{
    Q_EMIT m_screen.state().agentForRequested(next);
}

void NextRowActions::setTodo(const Mission::Todo& todo, bool done, bool archive) const
{
    // The key must match NextRow::pendingKey() exactly, or a change under way would not be noticed
    // here.
    if (m_screen.jobs().pending().contains(todo.path + QLatin1Char('#') + QString::number(todo.line)))
        return;
    m_screen.notes().setTodo(todo.path, todo.line, todo.raw, done, archive);
}
