#include "core/PiecedList.h"

#include <QString>

#include <gtest/gtest.h>

// What the list holds stays where it is as the list grows, shrinks and grows again: the reason it
// exists. A list that moved its entries into a larger block would move these too.
TEST(PiecedList, EntriesNeverMoveAsTheListGrows)
{
    PiecedList<QString> list;
    for (int i = 0; i < 1000; ++i)
        list.append(QString::number(i));
    const QString* first = &list[0];
    const QString* middle = &list[500];
    list.resize(600);
    for (int i = 600; i < 100'000; ++i)
        list.append(QString::number(i));
    EXPECT_EQ(&list[0], first);
    EXPECT_EQ(&list[500], middle);
    EXPECT_EQ(list.size(), 100'000);
    EXPECT_EQ(list.last(), QStringLiteral("99999"));

    PiecedList<QString> copy = list.first(3);
    copy.appendFrom(list, 99'998);
    EXPECT_EQ(copy, (PiecedList<QString>{"0", "1", "2", "99998", "99999"}));
}
