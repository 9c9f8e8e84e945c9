#include "ui/Mnemonics.h"

#include <gtest/gtest.h>

TEST(MnemonicsTest, EachTitleGetsAFreeLetterWordStartsFirst)
{
    const struct
    {
        QStringList titles;
        QString taken;
        QStringList expected;
    } cases[] = {
        {{"Today", "Email", "Ingest Log"}, {}, {"&Today", "&Email", "&Ingest Log"}},
        // A word's start before any other letter; then any letter still free.
        {{"Ingest", "Ingest Log", "Inbox"}, {}, {"&Ingest", "Ingest &Log", "I&nbox"}},
        // A letter given by the caller stays with its owner.
        {{"Back", "Search"}, "b", {"B&ack", "&Search"}},
        // A written "&" is a plain character.
        {{"R&D"}, {}, {"&R&&D"}},
        // The first choice of an earlier item moves so a later one has a key at all.
        {{"Ab", "A"}, {}, {"A&b", "&A"}},
        // No letter left: no key, the title as written.
        {{"A", "A"}, {}, {"&A", "A"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withMnemonics(c.titles, c.taken), c.expected) << c.titles.join(u',').toStdString();
}

TEST(MnemonicsTest, MenuTextsKeepTheirKeysAndTheRestTakeFreeOnes)
{
    EXPECT_EQ(withMenuMnemonics({"&Open", "Open at Login", "Ca&&ts"}),
              (QStringList{"&Open", "Open &at Login", "&Ca&&ts"}));
}
