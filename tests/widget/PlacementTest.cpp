/*
 * Checks that widget placements are written to a private file and read back unchanged. Each test
 * works in a TempHome, saves through PlacementStore and loads again, in one case after overwriting
 * the file by hand. The result of load tells a file that was never stored, an empty optional, from
 * a stored list that is empty.
 */
#include "widget/Placement.h"

#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// The mask keeps the set-id and sticky bits too, so a stray one makes the comparison fail. A
// failed stat gives -1, which equals no mode.
int modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

TEST(PlacementTest, PlacementsSurviveARestartInAPrivateFile)
{
    TempHome home;
    EXPECT_FALSE(PlacementStore::load()) << "never stored";

    const QList<Placement> placements = {
        Placement{QStringLiteral("p1"),
                  QStringLiteral("TarnvalesWidget"),
                  WidgetFamily::medium,
                  QPoint(40, -20),
                  {}},
        Placement{QStringLiteral("p2"), QStringLiteral("TarnvalesStack"), WidgetFamily::extraLarge,
                  QPoint(0, 500), QJsonObject{{"smart", false}}},
    };
    ASSERT_TRUE(PlacementStore::save(placements));
    EXPECT_EQ(PlacementStore::load(), placements);
    EXPECT_TRUE(PlacementStore::path().startsWith(home.configHome()));
    EXPECT_EQ(modeOf(PlacementStore::path()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(PlacementStore::path()).absolutePath()), 0700);

    ASSERT_TRUE(PlacementStore::save({}));
    ASSERT_TRUE(PlacementStore::load());
    EXPECT_TRUE(PlacementStore::load()->isEmpty()) << "an empty list is not a first start";
}

TEST(PlacementTest, UnreadableEntriesAreLeftOut)
{
    TempHome home;
    // Saving first creates the file's directory, which QFile::open would not do.
    ASSERT_TRUE(PlacementStore::save({}));
    QFile file(PlacementStore::path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"([{"id":"a","kind":"K","family":"systemSmall","x":1,"y":2},
                   {"id":"b","kind":"K","family":"systemHuge","x":1,"y":2},
                   {"id":"c","kind":"K","family":"systemSmall","x":"1","y":2},
                   {"id":"d","kind":"K","family":"systemLarge","x":1e12,"y":2},
                   7])");
    // Closing flushes the buffered text, so load sees the whole file.
    file.close();
    const std::optional<QList<Placement>> loaded = PlacementStore::load();
    ASSERT_TRUE(loaded);
    // Only "a" is left: "b" has an unknown family, "c" a string for x, "d" an x too large for an
    // int, and 7 is no object.
    ASSERT_EQ(loaded->size(), 1);
    EXPECT_EQ(loaded->first().id, QStringLiteral("a"));
    EXPECT_EQ(loaded->first().position, QPoint(1, 2));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not json");
    file.close();
    // Text that does not parse still counts as stored, so the list is empty rather than absent.
    ASSERT_TRUE(PlacementStore::load());
    EXPECT_TRUE(PlacementStore::load()->isEmpty());
}
