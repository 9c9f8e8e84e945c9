/*
 * Checks the sections' names, titles and order, and the two comma-separated settings that hide or
 * pin them. Names are matched exactly, and pieces that match nothing are skipped without spoiling
 * the rest of the list.
 */
#include "core/MissionSection.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {
using S = MissionSection;
QList<S> allButEmailAndMessages()
{
    QList<S> out = allCases<S>();
    out.removeAll(S::email);
    out.removeAll(S::messages);
    return out;
}
} // namespace

TEST(MissionSection, NamesAndTitles)
{
    const QList<S> all = allCases<S>();
    ASSERT_EQ(all.size(), 14);
    EXPECT_EQ(all.first(), S::today);
    EXPECT_EQ(all.last(), S::agents);
    QStringList titles;
    for (S s : all) {
        // Each name must lead back to its section, so a renamed one has to change in both
        // directions.
        EXPECT_EQ(fromString<S>(toString(s)), s);
        titles << title(s);
    }
    EXPECT_EQ(
        titles.join(QLatin1Char('|')),
        QStringLiteral("Today|Email|Calendar|Messages|Ingest|Projects|Areas|MOCs|Skills|Archives|Ingest "
                       "Log|Vault|Connectors|Agents"));
    EXPECT_EQ(fromString<S>(u"ingestLog"), S::ingestLog);
    EXPECT_EQ(fromString<S>(u"ingestlog"), std::nullopt);
    EXPECT_EQ(fromString<S>(u"search"), std::nullopt);
    EXPECT_EQ(fromString<S>(u" today"), std::nullopt);

    // Needs a hash for the enum, so this also proves that sections can be keys.
    QHash<S, int> badges{{S::email, 3}};
    EXPECT_EQ(badges.value(S::email), 3);
}

TEST(MissionSection, Visible)
{
    struct Case
    {
        const char* missing;
        QList<S> expected;
    };
    // "texts" hides messages and "email" hides email. Pieces are not trimmed, so in "texts, email"
    // the second piece begins with a space and email stays visible.
    const Case cases[] = {
        {"", allCases<S>()},
        {"texts,email", allButEmailAndMessages()},
        {"texts,,email", allButEmailAndMessages()},
        {"texts, email",
         [] {
             QList<S> l = allCases<S>();
             l.removeAll(S::messages);
             return l;
         }()},
        {"ingest,scripts", allCases<S>()},
        {"Email", allCases<S>()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleSections(QString::fromLatin1(c.missing)), c.expected) << c.missing;
}

TEST(MissionSection, Pinned)
{
    struct Case
    {
        const char* tiles;
        QList<S> expected;
    };
    // The result follows the order of the text, not of the enum, and a repeated name counts once.
    // A lone "-" pins nothing, yet sections named after it are still pinned.
    const Case cases[] = {
        {"", {S::today, S::email, S::messages, S::calendar, S::agents}},
        {"-", {}},
        {"-,today", {S::today}},
        {",", {}},
        {"search,vault,today", {S::vault, S::today}},
        {"agents,Email,nothing,agents", {S::agents}},
        {"mocs,ingestLog, vault", {S::mocs, S::ingestLog}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pinnedSections(QString::fromLatin1(c.tiles)), c.expected) << c.tiles;
}
