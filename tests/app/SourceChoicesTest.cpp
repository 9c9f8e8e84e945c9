#include "app/SourceChoices.h"

#include "platform/KeyValueStore.h"
#include "support/TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

HomeBase base(const QString& id, const QString& name)
{
    HomeBase b;
    b.id = id;
    b.name = name;
    b.host = QStringLiteral("h");
    return b;
}

BaseInfo about(bool mission, std::optional<bool> email = std::nullopt,
               std::optional<bool> texts = std::nullopt)
{
    BaseInfo i;
    i.features.mission = mission;
    i.features.email = email;
    i.features.texts = texts;
    return i;
}

QStringList ids(const QList<SourceOption>& options)
{
    QStringList out;
    for (const SourceOption& o : options)
        out << o.id;
    return out;
}

class SourceChoicesTest : public ::testing::Test
{
protected:
    TempHome m_home;
};

} // namespace

TEST_F(SourceChoicesTest, AutomaticVaultIsTheFirstMissionBaseElseThePhone)
{
    QHash<QString, BaseInfo> answers;
    answers.insert("mac", about(true));
    const SourceChoices choices({base("mac", "This Mac"), base("b", "B")}, answers);
    EXPECT_EQ(choices.missionSourceValue(), "base:mac");
    const QList<SourceChoices::Row> rows = choices.rows();
    EXPECT_EQ(rows[0].value, "This Mac");
    SourcePickerModel picker(rows[0]);
    EXPECT_EQ(picker.effectiveSelection(), "base:mac");

    // Never answered: only "mac" is trusted.
    EXPECT_EQ(SourceChoices({base("b", "B"), base("mac", "")}, {}).automaticMissionSource(), "base:mac");
    const SourceChoices none({base("b", "B")}, {});
    EXPECT_EQ(none.automaticMissionSource(), "phone");
    EXPECT_TRUE(none.missionOptions().isEmpty());
    EXPECT_EQ(none.rows()[0].value, "This computer");
    EXPECT_EQ(SourceChoices({base("mac", "")}, {}).rows()[0].value, "Home base");
}

TEST_F(SourceChoicesTest, OptionsFollowWhatEachBaseOffers)
{
    QHash<QString, BaseInfo> answers;
    BaseInfo withMail = about(true);
    withMail.mailAccounts = QStringList({"a@x.com", "b@y.com"});
    withMail.vault = QStringLiteral("Notes");
    answers.insert("a", withMail);
    answers.insert("off", about(false, true, true));
    answers.insert("noMail", about(true, false, false));
    BaseInfo emptyMail = about(true);
    emptyMail.mailAccounts = QStringList();
    answers.insert("empty", emptyMail);
    const SourceChoices choices({base("a", "A"), base("off", "Off"), base("noMail", "N"), base("empty", "E"),
                                 base("mac", "M"), base("stranger", "S")},
                                answers);
    EXPECT_EQ(ids(choices.missionOptions()),
              QStringList({"base:a", "base:noMail", "base:empty", "base:mac"}));
    EXPECT_EQ(choices.missionOptions()[0].detail, "Vault folder Notes");
    EXPECT_EQ(choices.missionOptions()[3].detail, "The vault on that machine");
    EXPECT_EQ(ids(choices.emailOptions()), QStringList({"base:a", "base:empty", "base:mac", "off"}));
    EXPECT_EQ(choices.emailOptions()[0].detail,
              "a@x.com, b@y.com. Passwords stay in that machine's keyring.");
    EXPECT_EQ(choices.emailOptions()[1].detail,
              "No inboxes set up there. Passwords stay in that machine's keyring.");
    EXPECT_EQ(choices.emailOptions()[2].detail,
              "Its inboxes, over IMAP. Passwords stay in that machine's keyring.");
    EXPECT_EQ(choices.emailOptions().last(), (SourceOption{"off", "Off", "Hide Email"}));
    EXPECT_EQ(ids(choices.textsOptions()), QStringList({"base:a", "base:empty", "base:mac", "off"}));
    EXPECT_EQ(choices.textsOptions().last().detail, "Hide Texts");
}

TEST_F(SourceChoicesTest, ChoosingStoresAndRowsFollow)
{
    QHash<QString, BaseInfo> answers;
    answers.insert("mac", about(true));
    answers.insert("b", about(true));
    const QList<HomeBase> bases{base("mac", "Mac"), base("b", "B")};
    SourcePickerModel vault(SourceChoices(bases, answers).rows()[0]);
    QSignalSpy changed(&vault, &SourcePickerModel::selectionChanged);
    vault.choose("base:b");
    EXPECT_EQ(KeyValueStore::standard().string("missionSource"), QStringLiteral("base:b"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(SourceChoices(bases, answers).rows()[0].value, "B");

    SourcePickerModel email(SourceChoices(bases, answers).rows()[1]);
    EXPECT_EQ(email.effectiveSelection(), "base:b");
    email.choose("off");
    EXPECT_EQ(SourceChoices(bases, answers).rows()[1].value, "Off");

    SourcePickerModel calendar(SourceChoices(bases, answers).rows()[3]);
    EXPECT_EQ(SourceChoices(bases, answers).rows()[3].value, "This computer");
    EXPECT_EQ(calendar.effectiveSelection(), "");
    calendar.choose("vault");
    EXPECT_EQ(SourceChoices(bases, answers).rows()[3].value, "Vault");
    calendar.choose("");
    EXPECT_EQ(KeyValueStore::standard().string("calendarSource"), QString(""));
}

TEST_F(SourceChoicesTest, ChoiceOfABaseNoLongerListed)
{
    KeyValueStore::standard().setValue("missionSource", QStringLiteral("base:gone"));
    KeyValueStore::standard().setValue("emailSource", QStringLiteral("base:gone"));
    QHash<QString, BaseInfo> answers;
    answers.insert("mac", about(true));
    const SourceChoices choices({base("mac", "Mac")}, answers);
    const QList<SourceChoices::Row> rows = choices.rows();
    EXPECT_EQ(rows[0].value, "None");
    SourcePickerModel vault(rows[0]);
    for (const SourceOption& o : vault.options())
        EXPECT_FALSE(vault.isChecked(o));
    // E-mail falls back to the automatic base, while no option carries the mark.
    EXPECT_EQ(rows[1].value, "Mac");
    SourcePickerModel email(rows[1]);
    for (const SourceOption& o : email.options())
        EXPECT_FALSE(email.isChecked(o));

    // Nothing offers e-mail: only "Off", checked while nothing is stored.
    KeyValueStore::standard().remove("emailSource");
    const SourceChoices bare({base("x", "X")}, {});
    SourcePickerModel off(bare.rows()[1]);
    EXPECT_EQ(ids(off.options()), QStringList({"off"}));
    EXPECT_TRUE(off.isChecked(off.options()[0]));
    EXPECT_EQ(bare.rows()[1].value, "Off");
}
