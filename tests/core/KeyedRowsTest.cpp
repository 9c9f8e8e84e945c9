/*
 * Runs a list model through updateRows and checks the signals it emits as well as the rows it ends
 * with. Short texts are parsed into rows, set() hands old and new keys to the update, and a Mirror
 * replays the signals on its own copy. That copy, the signal counts and held persistent indexes
 * are then compared with what the change should cost. In the table test the model is filled before
 * the mirror is attached, or the filling would be counted too.
 */
#include "core/KeyedRows.h"

#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QPersistentModelIndex>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// "a:1" is a row with key a showing 1; "a" shows the key alone.
struct Row
{
    QString key;
    QString shown;
    bool operator==(const Row&) const = default;
};

// Splits at the first colon. A word without one shows its own key, so going from "a" to "a:2"
// keeps the row and changes its data.
QList<Row> keyedParse(const QString& text)
{
    QList<Row> rows;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = word.indexOf(u':');
        rows.append(colon < 0 ? Row{word, word} : Row{word.left(colon), word.mid(colon + 1)});
    }
    return rows;
}

QString print(const QList<Row>& rows)
{
    QStringList words;
    for (const Row& row : rows)
        words.append(row.key == row.shown ? row.key : row.key + u':' + row.shown);
    return words.join(u' ');
}

QList<QString> keysOf(const QList<Row>& rows)
{
    QList<QString> keys;
    for (const Row& row : rows)
        keys.append(row.key);
    return keys;
}

class KeyedListModel : public KeyedRows<QAbstractListModel>
{
public:
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
            return {};
        // Joins both parts even when they are equal, giving "a:a", so that the mirror finds a
        // colon to split at. print() gives a bare "a" for the same row.
        return QString(m_rows.at(index.row()).key + u':' + m_rows.at(index.row()).shown);
    }
    void set(const QList<Row>& next)
    {
        RowsUpdate<Row> update;
        // Both callbacks refer to next, which belongs to the caller of set(), so they must not be
        // kept beyond this call.
        update.make = [&next](int i) { return next.at(i); };
        update.take = [&next](Row& row, int i) {
            // False says the row already matches, which keeps it out of the changed rows.
            if (row == next.at(i))
                return false;
            row = next.at(i);
            return true;
        };
        // The old keys are copied out of m_rows before the call, so they still give the old order
        // while the rows change.
        updateRows(QModelIndex(), m_rows, keysOf(m_rows), keysOf(next), update);
    }
    const QList<Row>& rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

// The model's signals applied, as a view applies them, to a copy of what it showed: new and
// changed rows are read from the model when announced, nothing else.
struct Mirror
{
    // Starts from the model's current rows, so build it just before the update under test. The
    // connections capture this and have the model as context, so the mirror must stay at its
    // address while the model emits.
    explicit Mirror(KeyedListModel& model) : model(model), rows(model.rows())
    {
        const auto read = [&model](int row) {
            const QString text = model.index(row).data().toString();
            const qsizetype colon = text.indexOf(u':');
            return Row{text.left(colon), text.mid(colon + 1)};
        };
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) {
                             rows.remove(first, last - first + 1);
                             removed += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this, read](const QModelIndex&, int first, int last) {
                             // Ascending order matters: inserting at r relies on the new rows
                             // above it being in place already.
                             for (int r = first; r <= last; ++r)
                                 rows.insert(r, read(r));
                             inserted += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                             ASSERT_EQ(first, last);
                             // Qt gives the target as the row to insert before, numbered as before
                             // the move. Row 0 of four going to the end arrives as to = 4 and
                             // becomes move(0, 3); row 3 going to the top arrives as to = 0 and
                             // stays move(3, 0).
                             rows.move(first, to > first ? to - 1 : to);
                             ++moved;
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, read](const QModelIndex& top, const QModelIndex& bottom) {
                             // Counts rows, not signals, so a range that also covers untouched
                             // rows raises the count.
                             for (int r = top.row(); r <= bottom.row(); ++r) {
                                 rows[r] = read(r);
                                 ++changed;
                             }
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++resets; });
    }
    KeyedListModel& model;
    QList<Row> rows;
    int removed = 0;
    int inserted = 0;
    int moved = 0;
    int changed = 0;
    int resets = 0;
};

struct KeyedRowsCase
{
    const char* name;
    const char* before;
    const char* after;
    // Rows removed, inserted, moved and drawn again: the least the change needs.
    int removed;
    int inserted;
    int moved;
    int changed;
};

} // namespace

// Each change arrives as removals, moves, insertions and changed data that, applied to a copy of
// the old rows, give the new ones; rows that stayed keep their persistent indexes, a repeated key
// stands for its occurrences in order, and nothing more moves or repaints than the change needs.
TEST(KeyedRowsTest, TheAnnouncedStepsTurnTheOldRowsIntoTheNew)
{
    // The counts follow from matching keys by occurrence. In "all at once" b and e go, f and g
    // come, and a c d must become d c a: one of the three can stay put, so two move, and c shows
    // new text. In "repeated key at the shared end" the old a is the first a of the new list, so
    // the second is inserted; pairing equal keys from the end would match the wrong one.
    const KeyedRowsCase cases[] = {
        {"same", "a b c", "a b c", 0, 0, 0, 0},
        {"fill", "", "a b c", 0, 3, 0, 0},
        {"empty", "a b c", "", 3, 0, 0, 0},
        {"append", "a b", "a b c d", 0, 2, 0, 0},
        {"prepend", "c d", "a b c d", 0, 2, 0, 0},
        {"insert in the middle", "a d", "a b c d", 0, 2, 0, 0},
        {"remove runs", "a b c d e f", "a d f", 3, 0, 0, 0},
        {"change one", "a b c", "a b:2 c", 0, 0, 0, 1},
        {"first to last", "a b c d", "b c d a", 0, 0, 1, 0},
        {"last to first", "a b c d", "d a b c", 0, 0, 1, 0},
        {"swap", "a b c d", "a c b d", 0, 0, 1, 0},
        {"reverse", "a b c d e", "e d c b a", 0, 0, 4, 0},
        {"move and change", "a b c", "c:2 a b", 0, 0, 1, 1},
        {"all at once", "a b c d e", "f:1 d c:2 g a", 2, 2, 2, 1},
        {"replace all", "a b", "c d", 2, 2, 0, 0},
        {"repeated keys", "a a b", "a b a", 0, 0, 1, 0},
        {"repeated key added", "a b", "a b a:2", 0, 1, 0, 0},
        {"repeated key dropped", "a:1 b a:2", "a:1 b", 1, 0, 0, 0},
        {"repeated key in the shared ends", "a x a", "a y a", 1, 1, 0, 0},
        {"one key only", "a a a", "a:1 a:2", 1, 0, 0, 2},
        {"repeated key at the shared end", "x a", "a a", 1, 1, 0, 0},
    };
    for (const KeyedRowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedListModel model;
        model.set(keyedParse(QString::fromLatin1(c.before)));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        Mirror mirror(model);
        // Each old row, held as a view holds its current row.
        QList<QPersistentModelIndex> held;
        for (int r = 0; r < model.rowCount(); ++r)
            held.append(QPersistentModelIndex(model.index(r)));
        const QList<Row> before = model.rows();

        const QList<Row> after = keyedParse(QString::fromLatin1(c.after));
        model.set(after);

        EXPECT_EQ(print(model.rows()), print(after));
        EXPECT_EQ(print(mirror.rows), print(after));
        EXPECT_EQ(mirror.resets, 0);
        EXPECT_EQ(mirror.removed, c.removed);
        EXPECT_EQ(mirror.inserted, c.inserted);
        EXPECT_EQ(mirror.moved, c.moved);
        EXPECT_EQ(mirror.changed, c.changed);
        // A held row that stayed is the same occurrence of the same key.
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (!held[i].isValid())
                continue;
            const QString key = before[i].key;
            // Counts the rows with this key above a position. For "a a b" to "a b a" the second a
            // has one a above it, at row 1 before and at row 2 after.
            const auto occurrence = [&key](const QList<Row>& rows, qsizetype upTo) {
                return std::count_if(rows.begin(), rows.begin() + upTo,
                                     [&key](const Row& r) { return r.key == key; });
            };
            EXPECT_EQ(model.rows().at(held[i].row()).key, key) << i;
            EXPECT_EQ(occurrence(model.rows(), held[i].row()), occurrence(before, i)) << i;
        }
    }
}

// Lists far apart still end equal, through the model tester, whatever the mix.
TEST(KeyedRowsTest, ShuffledListsEndEqual)
{
    KeyedListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Mirror mirror(model);
    quint32 seed = 7;
    const auto next = [&seed](quint32 below) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same lists in each run. The upper
        // bits are used because the low bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (int round = 0; round < 200; ++round) {
        QList<Row> rows;
        const quint32 count = next(24);
        // Up to 23 rows share 16 keys, so repeats are certain from 17 rows on. The braces fix the
        // order of the two draws, key first.
        for (quint32 i = 0; i < count; ++i)
            rows.append({QString::number(next(16)), QString::number(next(3))});
        model.set(rows);
        ASSERT_EQ(print(model.rows()), print(rows)) << round;
        ASSERT_EQ(print(mirror.rows), print(rows)) << round;
    }
}
