#include "mission/sections/CardSectionsModel.h"

#include "mission/MissionControlModel.h"
#include "mission/MissionJobs.h"
#include "mission/MissionScreenState.h"
#include "mission/MissionStore.h"
#include "mission/sections/NoteLink.h"

#include <QPointer>

namespace {

bool sameTodo(const Mission::Todo& a, const Mission::Todo& b)
{
    return a.path == b.path && a.line == b.line;
}

} // namespace

CardSectionsModel::CardSectionsModel(Kind kind, MissionControlModel& screen, QObject* parent)
    : QObject(parent), m_kind(kind), m_screen(screen),
      m_todoActions(screen,
                    [self = QPointer(this)](const QUrl& url) {
                        if (self)
                            Q_EMIT self->openLink(url);
                    }),
      m_rows(this, this)
{
    MissionStore& store = screen.store();
    connect(&store, &MissionStore::missionChanged, this, &CardSectionsModel::rebuild);
    connect(&screen.jobs(), &MissionJobs::pendingChanged, this, [this] { m_rows.refresh(); });
    rebuild();
}

CardSectionsModel::~CardSectionsModel() = default;

std::optional<Mission::Todo> CardSectionsModel::nextTodo(const Mission::Card& card,
                                                         const QList<Mission::Next>& next)
{
    for (const Mission::Next& n : next) {
        if (n.path == card.path)
            return n.todo;
    }
    return std::nullopt;
}

QList<Mission::Todo> CardSectionsModel::todos(const Mission::Card& card, const QList<Mission::Next>& next)
{
    QList<Mission::Todo> list = card.todos;
    const std::optional<Mission::Todo> first = nextTodo(card, next);
    if (!first)
        return list;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (sameTodo(list.at(i), *first)) {
            list.move(i, 0);
            break;
        }
    }
    return list;
}

QUrl CardSectionsModel::noteLink(const Mission::Card& card)
{
    return obsidianURL(card.name);
}

void CardSectionsModel::setOpen(const Mission::Card& card, bool open)
{
    if (open == isOpen(card))
        return;
    if (open)
        m_open.insert(card.path);
    else
        m_open.remove(card.path);
    rebuild();
}

void CardSectionsModel::setDoneOpen(bool open)
{
    if (open == m_doneOpen)
        return;
    m_doneOpen = open;
    rebuild();
}

const Mission::Card& CardSectionsModel::card(int item) const
{
    return m_cards.cards.at(m_items.at(item).card);
}

bool CardSectionsModel::isTodoPending(int item) const
{
    return itemKind(item) == ItemKind::todo && todoRow(item).isPending(m_screen.jobs().pending());
}

bool CardSectionsModel::isEnabled(int item) const
{
    // A to-do row whose change runs takes nothing; the card's header stays usable.
    return !isTodoPending(item);
}

RowLines CardSectionsModel::lines(int item) const
{
    RowLines row;
    const Item& i = m_items.at(item);
    switch (i.kind) {
    case ItemKind::card: {
        const Mission::Card& c = card(item);
        RowLines::Line header;
        header.text = c.name;
        header.size = 14;
        header.bold = true;
        if (c.drift) {
            header.after = QStringLiteral("\u26a0\ufe0f drift");
            header.afterSize = 10;
            header.afterTone = RowLines::Tone::warning;
        }
        if (!c.todos.isEmpty()) {
            header.trailing = QString::number(c.todos.size());
            header.trailingSize = 11;
        }
        row.lines = {header};
        row.trailingSymbol = isOpen(c) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
        break;
    }
    case ItemKind::detail: {
        const Mission::Card& c = card(item);
        row.spacing = 6;
        row.padding = 4;
        RowLines::Line phase;
        phase.text = c.phase;
        phase.size = 12;
        phase.italic = true;
        phase.tone = RowLines::Tone::muted;
        row.lines.append(phase);
        if (!c.blocked.isEmpty()) {
            RowLines::Line blocked;
            blocked.text = QStringLiteral("\u26d4 Blocked: ") + c.blocked;
            blocked.size = 12;
            blocked.tone = RowLines::Tone::warning;
            row.lines.append(blocked);
        }
        RowLines::Line open;
        open.text = QStringLiteral("Open note");
        open.symbol = QStringLiteral("arrow.up.right.square");
        open.size = 11;
        open.tone = RowLines::Tone::accent;
        row.lines.append(open);
        break;
    }
    case ItemKind::doneGroup: {
        RowLines::Line label;
        label.text = QStringLiteral("Recently completed");
        label.bold = true;
        row.lines = {label};
        row.trailingSymbol = m_doneOpen ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
        break;
    }
    case ItemKind::done: {
        const Mission::Done& d = m_cards.done.at(i.index);
        row.padding = 6;
        RowLines::Line text;
        text.text = d.text;
        text.size = 12;
        text.struck = true;
        text.tone = RowLines::Tone::muted;
        RowLines::Line where;
        where.text = d.file + QStringLiteral(" \u00b7 ") + d.done;
        where.size = 10;
        where.tone = RowLines::Tone::secondary;
        row.lines = {text, where};
        break;
    }
    case ItemKind::todo:
        break;
    }
    return row;
}

RowActions CardSectionsModel::actions(int item) const
{
    const Item& i = m_items.at(item);
    if (i.kind == ItemKind::todo)
        return m_todoActions.actions(todoRow(item));
    RowActions a;
    if (i.kind != ItemKind::card)
        return a;
    const Mission::Card c = card(item);
    const std::optional<Mission::Todo> todo = nextTodo(c, m_next);
    if (!todo)
        return a;
    const NextRowActions actions = m_todoActions;
    Mission::Next next;
    next.name = c.name;
    next.path = c.path;
    next.discreet = false;
    next.todo = todo;
    const RowActions::Entry send{QStringLiteral("Send to AI"), QStringLiteral("sparkles"),
                                 RowActions::Tint::orange, RowActions::Role::normal,
                                 [actions, next] { actions.sendToAI(next); }};
    // setTodo sends nothing while the same line is already being changed.
    const RowActions::Entry done{QStringLiteral("Done"), QStringLiteral("checkmark"), RowActions::Tint::green,
                                 RowActions::Role::normal,
                                 [actions, t = *todo] { actions.setTodo(t, true, false); }};
    const RowActions::Entry archive{QStringLiteral("Archive"), QStringLiteral("archivebox"),
                                    RowActions::Tint::blue, RowActions::Role::normal,
                                    [actions, t = *todo] { actions.setTodo(t, false, true); }};
    a.leading = {send};
    a.trailing = {done, archive};
    a.trailingFullSwipe = true;
    a.menu = {send, done, archive};
    return a;
}

void CardSectionsModel::activate(int item)
{
    const Item& i = m_items.at(item);
    switch (i.kind) {
    case ItemKind::card:
        setOpen(card(item), !isOpen(card(item)));
        break;
    case ItemKind::detail:
        Q_EMIT openLink(noteLink(card(item)));
        break;
    case ItemKind::todo:
        m_todoActions.open(todoRow(item));
        break;
    case ItemKind::doneGroup:
        setDoneOpen(!m_doneOpen);
        break;
    case ItemKind::done:
        break;
    }
}

void CardSectionsModel::rebuild()
{
    const std::optional<Mission>& mission = m_screen.store().mission();
    const QString folder =
        m_kind == Kind::projects ? QStringLiteral("1 Projects") : QStringLiteral("2 Areas");
    m_cards = mission ? (m_kind == Kind::projects ? mission->projects : mission->areas) : Mission::Cards{};
    m_next.clear();
    if (mission) {
        for (const Mission::Next& n : mission->today.next) {
            if (n.path.startsWith(folder))
                m_next.append(n);
        }
    }
    m_items.clear();
    m_todoRows.clear();
    QList<RowEntry> entries;
    if (m_cards.cards.isEmpty())
        entries.append(RowEntry::empty(m_kind == Kind::projects ? QStringLiteral("No active projects.")
                                                                : QStringLiteral("No active areas.")));
    for (int c = 0; c < m_cards.cards.size(); ++c) {
        const Mission::Card& card = m_cards.cards.at(c);
        entries.append(RowEntry::of(int(m_items.size()), card.name, card.path));
        m_items.append({ItemKind::card, c, -1});
        if (!isOpen(card))
            continue;
        entries.append(RowEntry::of(int(m_items.size()), card.phase + QLatin1Char(' ') + card.blocked,
                                    card.path + QStringLiteral(" details")));
        m_items.append({ItemKind::detail, c, -1});
        const std::optional<Mission::Todo> first = nextTodo(card, m_next);
        for (const Mission::Todo& todo : todos(card, m_next)) {
            NextRow row;
            row.next.name = card.name;
            row.next.path = card.path;
            row.next.todo = todo;
            row.compact = true;
            row.isNext = first && sameTodo(*first, todo);
            entries.append(
                RowEntry::of(int(m_items.size()), todo.text, todo.path + u':' + QString::number(todo.line)));
            m_items.append({ItemKind::todo, c, int(m_todoRows.size())});
            m_todoRows.append(row);
        }
    }
    if (!m_cards.done.isEmpty()) {
        // A gap sets the group apart from the cards.
        entries.append(RowEntry::footer(QString()));
        entries.append(RowEntry::of(int(m_items.size()), QStringLiteral("Recently completed")));
        m_items.append({ItemKind::doneGroup, -1, -1});
        if (m_doneOpen) {
            for (int d = 0; d < m_cards.done.size(); ++d) {
                entries.append(RowEntry::of(int(m_items.size()), m_cards.done.at(d).text));
                m_items.append({ItemKind::done, -1, d});
            }
        }
    }
    m_rows.setEntries(std::move(entries));
}
