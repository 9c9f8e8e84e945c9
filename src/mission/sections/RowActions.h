#pragma once

#include <QList>
#include <QString>

#include <functional>

// What a row of a Mission Control list offers beside its click: the buttons at its leading and
// trailing edges (a swipe on a touch screen, buttons that show while the pointer is over the row
// here) and the entries of its context menu, each with its title, symbol, tint and role. Built by
// the row's model each time it is asked, so a row never offers what no longer applies; an empty
// edge has no buttons, and an empty menu opens nothing.
struct RowActions
{
    enum class Tint
    {
        none,
        green,
        blue,
        red,
        orange,
        indigo,
        purple,
    };
    enum class Role
    {
        normal,
        destructive,
    };

    struct Entry
    {
        QString title;
        QString symbol;
        Tint tint = Tint::none;
        Role role = Role::normal;
        // What choosing the entry does; it returns at once (work runs on).
        std::function<void()> run;

        // Equal by what shows: title, symbol, tint and role.
        bool operator==(const Entry& other) const
        {
            return title == other.title && symbol == other.symbol && tint == other.tint && role == other.role;
        }
    };

    QList<Entry> leading;
    QList<Entry> trailing;
    QList<Entry> menu;
    // A full swipe towards the edge runs that edge's first button.
    bool leadingFullSwipe = false;
    bool trailingFullSwipe = false;

    bool isEmpty() const { return leading.isEmpty() && trailing.isEmpty() && menu.isEmpty(); }
    // "title (symbol)" for each entry of a list, as tests compare them.
    static QStringList describe(const QList<Entry>& entries);
};
