#pragma once

#include "mission/Mission.h"
#include "mission/sections/NextRow.h"
#include "mission/sections/NextRowActions.h"
#include "mission/sections/RowLines.h"
#include "mission/sections/RowListModel.h"

#include <QObject>
#include <QSet>
#include <QUrl>

class MissionControlModel;

// The Projects and the Areas screens: one card per note with its drift mark and the number of its
// open to-dos; expanded, its phase, what blocks it, "Open note", and its to-dos as next-action
// rows, the card's next to-do (the one Today lists for the note) first and marked "NEXT". The
// card's header marks that next to-do done, archives it or hands it to an agent. Below, "Recently
// completed" folds (closed at first). Which cards are open is view state: it survives feed updates
// while the screen shows and starts empty each time the screen is made.
class CardSectionsModel : public QObject, private RowSource
{
    Q_OBJECT
public:
    enum class Kind
    {
        projects,
        areas,
    };
    enum class ItemKind
    {
        card,
        detail,
        todo,
        doneGroup,
        done,
    };

    CardSectionsModel(Kind kind, MissionControlModel& screen, QObject* parent = nullptr);
    ~CardSectionsModel() override;

    // The first element of next with the card's path decides; nothing when none or it has no to-do.
    static std::optional<Mission::Todo> nextTodo(const Mission::Card& card, const QList<Mission::Next>& next);
    // The card's to-dos in feed order, its next to-do (same path and line) moved to the front.
    static QList<Mission::Todo> todos(const Mission::Card& card, const QList<Mission::Next>& next);

    const Mission::Cards& cards() const { return m_cards; }
    const QList<Mission::Next>& next() const { return m_next; }
    bool isOpen(const Mission::Card& card) const { return m_open.contains(card.path); }
    void setOpen(const Mission::Card& card, bool open);
    bool doneOpen() const { return m_doneOpen; }
    void setDoneOpen(bool open);

    RowListModel& rows() { return m_rows; }
    ItemKind itemKind(int item) const { return m_items.at(item).kind; }
    // The card an item belongs to (card, detail and to-do items).
    const Mission::Card& card(int item) const;
    const NextRow& todoRow(int item) const { return m_todoRows.at(m_items.at(item).index); }
    bool isTodoPending(int item) const;
    RowLines lines(int item) const;
    RowActions actions(int item) const override;
    // A click: a card's header folds it, its details open the note, a to-do opens its note, the
    // group header folds the recently completed.
    void activate(int item) override;
    // The card's note in Obsidian, by the card's name.
    static QUrl noteLink(const Mission::Card& card);

Q_SIGNALS:
    void openLink(const QUrl& url);

private:
    struct Item
    {
        ItemKind kind = ItemKind::card;
        int card = -1;
        int index = -1;
    };
    bool isEnabled(int item) const override;
    void rebuild();

    Kind m_kind;
    MissionControlModel& m_screen;
    NextRowActions m_todoActions;
    RowListModel m_rows;
    Mission::Cards m_cards;
    QList<Mission::Next> m_next;
    QSet<QString> m_open;
    bool m_doneOpen = false;
    QList<Item> m_items;
    QList<NextRow> m_todoRows;
};
