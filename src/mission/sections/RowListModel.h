#pragma once

#include "core/KeyedRows.h"
#include "mission/sections/RowActions.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

// One line of a Mission Control list: a group's header, one of the section's items, the text of a
// group with nothing in it, or a group's footer.
struct RowEntry
{
    enum class Kind
    {
        header,
        item,
        empty,
        footer,
    };
    Kind kind = Kind::item;
    // The header, footer or empty text; for an item, what a screen reader reads for it.
    QString text;
    // The item's position in the section's own list (items only).
    int item = -1;
    // What the item stands for, kept across changes of the list (a to-do's path and line, a
    // card's path); the text when empty.
    QString key;

    static RowEntry header(const QString& text) { return {Kind::header, text, -1, {}}; }
    static RowEntry footer(const QString& text) { return {Kind::footer, text, -1, {}}; }
    static RowEntry empty(const QString& text) { return {Kind::empty, text, -1, {}}; }
    static RowEntry of(int item, const QString& text, const QString& key = {})
    {
        return {Kind::item, text, item, key};
    }
    // The line's identity in its list: its kind and its key (or text).
    QString identity() const;
    bool operator==(const RowEntry&) const = default;
};

// What a section model answers about its items for the list that shows them: the actions of an
// item, whether it takes input at all, whether its click does something, and the click itself.
class RowSource
{
public:
    virtual ~RowSource();

    virtual RowActions actions(int item) const;
    // False: the row takes no click, no edge button and no menu (a to-do while its change runs).
    virtual bool isEnabled(int item) const;
    // False: the click does nothing while the edge buttons and the menu stay.
    virtual bool canActivate(int item) const;
    virtual void activate(int item);
};

// Rows that only show: no actions and no click.
class PassiveRows final : public RowSource
{
public:
    bool canActivate(int) const override { return false; }
};

// The lines of one list as an item model, for the list view that draws them. A section model owns
// it and hands it the lines whenever its feed, pending set or hidden keys change; each line is
// followed by its identity, so a line that stayed keeps its row (and the view what it shows on it:
// edge buttons, a swipe) while others come, go or move around it. Every line is one row of the
// model; items are drawn by the section's own painter, the other kinds by the list.
class RowListModel : public KeyedRows<QAbstractListModel>
{
    Q_OBJECT
public:
    enum Role
    {
        KindRole = Qt::UserRole + 1,
        ItemRole,
        // No data of its own: announced with the rows whose items look different (pending, enabled)
        // while their lines, and so their heights, stay the same.
        LookRole,
    };

    explicit RowListModel(RowSource* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<RowEntry>& entries() const { return m_entries; }
    const RowEntry& entry(int row) const { return m_entries.at(row); }
    RowSource& source() const { return *m_source; }

    // Replaces the lines: lines that stayed keep their rows, the rest are removed, moved or
    // inserted, and every item repaints.
    void setEntries(QList<RowEntry> entries);
    // The items look different (pending, enabled) though the lines are the same.
    void refresh();

private:
    RowSource* m_source;
    QList<RowEntry> m_entries;
};
