/*
 * Checks how the stored source choices, the list of bases and what those bases say about
 * themselves settle which base serves Mission Control and which sources are missing.
 * MissionSources is a set of plain fields: the table tests fill them by hand, while
 * MissionSources::current takes the choices from the key-value store. missionBase picks the base,
 * missing turns the situation into a comma-joined list, and updateMissionMissing stores that list.
 * The last test covers the set of voice bases, which is kept as one comma-joined string in
 * CloudPrefs.
 */
#include "main/MissionSources.h"

#include "core/CloudPrefs.h"
#include "main/VoiceBases.h"
#include "platform/KeyValueStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// The name is the id in capitals, so a mix-up of the two shows in a comparison.
HomeBase base(const char* id)
{
    HomeBase b;
    b.id = QLatin1StringView(id);
    b.name = b.id.toUpper();
    return b;
}

// A self-description with Mission Control on or off and the optional sources as given.
BaseInfo info(bool mission, std::optional<bool> email = std::nullopt,
              std::optional<bool> texts = std::nullopt, std::optional<bool> scripts = std::nullopt,
              std::optional<bool> scans = std::nullopt)
{
    BaseInfo i;
    i.name = QStringLiteral("x");
    i.features.mission = mission;
    // These four are optional where mission is a plain bool. Left unset, they mean that the base
    // said nothing about the source, which missing() treats as on, not as off.
    i.features.email = email;
    i.features.texts = texts;
    i.features.scripts = scripts;
    i.features.scans = scans;
    return i;
}

// "-" stands for "no base", so the tables can hold plain strings and still tell that result from
// "phone".
QString idOf(const std::optional<HomeBase>& b)
{
    return b ? b->id : QStringLiteral("-");
}

} // namespace

TEST(MissionSourcesTest, ChoosesTheMissionControlBase)
{
    // "phone" wins even though it is not in the list. A "base:" choice holds if that base is
    // listed and has not said it lacks Mission Control; otherwise the choice is made as if
    // automatic. With a on and b off, "base:b" therefore ends at a. Automatic takes the first
    // listed base that reports mission, and "mac" also qualifies while it has no description.
    const struct
    {
        const char* name;
        QString source;
        QList<HomeBase> bases;
        QHash<QString, BaseInfo> about;
        // When no base qualifies, a chosen vault makes the phone the answer; without one there is
        // no base. An empty list of bases gives the phone even without a vault.
        bool vault;
        QString expected;
    } cases[] = {
        {"phone wins", QStringLiteral("phone"), {base("mac")}, {}, false, QStringLiteral("phone")},
        {"chosen base",
         QStringLiteral("base:b"),
         {base("a"), base("b")},
         {{"a", info(true)}},
         false,
         QStringLiteral("b")},
        {"chosen base before it described itself",
         QStringLiteral("base:b"),
         {base("b")},
         {},
         false,
         QStringLiteral("b")},
        {"chosen base without mission",
         QStringLiteral("base:b"),
         {base("a"), base("b")},
         {{"a", info(true)}, {"b", info(false)}},
         false,
         QStringLiteral("a")},
        {"chosen base not listed",
         QStringLiteral("base:zz"),
         {base("a")},
         {{"a", info(true)}},
         false,
         QStringLiteral("a")},
        {"automatic: first with mission",
         QString(),
         {base("a"), base("b"), base("c")},
         {{"a", info(false)}, {"b", info(true)}, {"c", info(true)}},
         false,
         QStringLiteral("b")},
        {"automatic: mac without description",
         QString(),
         {base("a"), base("mac")},
         {},
         false,
         QStringLiteral("mac")},
        {"automatic: mac that says no",
         QString(),
         {base("mac")},
         {{"mac", info(false)}},
         false,
         QStringLiteral("-")},
        {"no bases at all", QStringLiteral("base:a"), {}, {}, false, QStringLiteral("phone")},
        {"none qualifies, no vault", QStringLiteral("junk"), {base("a")}, {}, false, QStringLiteral("-")},
        {"none qualifies, vault chosen", QString(), {base("a")}, {}, true, QStringLiteral("phone")},
    };
    for (const auto& c : cases) {
        MissionSources s;
        s.missionSource = c.source;
        s.bases = c.bases;
        s.about = c.about;
        s.vaultChosen = c.vault;
        EXPECT_EQ(idOf(s.missionBase()), c.expected) << c.name;
    }
}

TEST(MissionSourcesTest, PhonePseudoBase)
{
    const HomeBase p = MissionSources::phonePseudoBase();
    EXPECT_EQ(p.id, QStringLiteral("phone"));
    EXPECT_EQ(p.name, QStringLiteral("This computer"));
    EXPECT_EQ(p.port, QStringLiteral("8788"));
    EXPECT_TRUE(p.host.isEmpty());
    EXPECT_TRUE(p.token.isEmpty());
    // One check covers all of these: a single one that is set makes the chain true and fails the
    // test.
    EXPECT_FALSE(p.tls || p.local || p.relay || p.relayId || p.e2eKey || p.primary || p.fallback);
    // A port is set but the host is empty, and no URL comes out, so code that gets this base must
    // not expect to send it requests.
    EXPECT_FALSE(p.url(QStringLiteral("/sessions")));
}

TEST(MissionSourcesTest, WorksOutTheMissingSources)
{
    // The list keeps the order scripts, scans, ingest, email, texts. Mail that the Mission Control
    // base lacks may come from another base that reports it: a has it off, b has it on, so nothing
    // is missing. A base named for mail counts even if it reports mail off.
    const struct
    {
        const char* name;
        QString mission;
        QString email;
        QString texts;
        QList<HomeBase> bases;
        QHash<QString, BaseInfo> about;
        // Three outcomes must stay apart: no value means the answer cannot be worked out yet, an
        // empty string means nothing is missing, and otherwise the missing names are listed.
        std::optional<QString> expected;
    } cases[] = {
        {"phone and nothing serving mail or texts",
         QStringLiteral("phone"),
         {},
         {},
         {base("a")},
         {},
         QStringLiteral("scripts,scans,ingest,email,texts")},
        {"every source on", {}, {}, {}, {base("a")}, {{"a", info(true, true, true, true, true)}}, QString()},
        {"absent flags count as on", {}, {}, {}, {base("a")}, {{"a", info(true)}}, QString()},
        {"some off",
         {},
         {},
         {},
         {base("a")},
         {{"a", info(true, std::nullopt, std::nullopt, false, false)}},
         QStringLiteral("scripts,scans")},
        {"texts off by choice",
         {},
         {},
         QStringLiteral("off"),
         {base("a")},
         {{"a", info(true)}},
         QStringLiteral("texts")},
        {"mail from a named base that reports it off",
         {},
         QStringLiteral("base:b"),
         {},
         {base("a"), base("b")},
         {{"a", info(true, false)}, {"b", info(false, false)}},
         QString()},
        {"mail from another base",
         {},
         {},
         {},
         {base("a"), base("b")},
         {{"a", info(true, false, true)}, {"b", info(true, true)}},
         QString()},
        {"mission base not described yet", QStringLiteral("base:a"), {}, {}, {base("a")}, {}, std::nullopt},
        {"no mission base", {}, {}, {}, {base("a")}, {{"a", info(false)}}, std::nullopt},
    };
    for (const auto& c : cases) {
        MissionSources s;
        s.missionSource = c.mission;
        s.emailSource = c.email;
        s.textsSource = c.texts;
        s.bases = c.bases;
        s.about = c.about;
        EXPECT_EQ(s.missing(), c.expected) << c.name;
    }
}

TEST(MissionSourcesTest, ReadsTheStoredChoicesAndWritesTheMissingList)
{
    // Declared before the store is fetched and alive until the test ends. The checks below count
    // on the vault keys being unset at the start.
    TempHome home;
    KeyValueStore& defaults = KeyValueStore::standard();
    defaults.setValue(QStringLiteral("missionSource"), QStringLiteral("phone"));
    defaults.setValue(QStringLiteral("textsSource"), QStringLiteral("off"));
    // No mail choice is stored, so mail is settled by the listed base, whose unset flag counts as
    // on. The base offers texts in the same way, but the stored "off" overrules it.
    MissionSources s = MissionSources::current({base("a")}, {{QStringLiteral("a"), info(true)}});
    EXPECT_EQ(s.missionSource, QStringLiteral("phone"));
    EXPECT_EQ(s.textsSource, QStringLiteral("off"));
    EXPECT_FALSE(s.vaultChosen);
    s.updateMissionMissing();
    // Mail comes from the listed base; texts are switched off.
    EXPECT_EQ(defaults.string(QStringLiteral("missionMissing")),
              QStringLiteral("scripts,scans,ingest,texts"));

    // Without a Mission Control base the stored list stays as it was.
    defaults.setValue(QStringLiteral("missionSource"), QString());
    // With the choice emptied, selection is automatic and the one base says no. missing() then has
    // no value, and nothing is written.
    MissionSources::current({base("a")}, {{QStringLiteral("a"), info(false)}}).updateMissionMissing();
    EXPECT_EQ(defaults.string(QStringLiteral("missionMissing")),
              QStringLiteral("scripts,scans,ingest,texts"));

    EXPECT_FALSE(MissionSources::vaultIsChosen());
    defaults.setValue(QStringLiteral("vaultIsSample"), true);
    EXPECT_TRUE(MissionSources::vaultIsChosen());
    // The flag is switched off again so that the last check rests on the bookmark alone. Either
    // key is enough to count as a chosen vault.
    defaults.setValue(QStringLiteral("vaultIsSample"), false);
    defaults.setValue(QStringLiteral("vaultSpikeBookmark"), QByteArray("bookmark"));
    EXPECT_TRUE(MissionSources::vaultIsChosen());
}

TEST(MissionSourcesTest, VoiceBasesAreASortedSet)
{
    TempHome home;
    // CloudPrefs::set takes the value first and the key second, the reverse of
    // KeyValueStore::setValue. The start value is unsorted and has empty pieces; adding c turns it
    // into "a,b,c".
    CloudPrefs::set(QStringLiteral(",b,,a"), QStringLiteral("voiceBases"));
    setVoiceEnabled(true, QStringLiteral("c"));
    EXPECT_EQ(CloudPrefs::value(QStringLiteral("voiceBases")).toString(), QStringLiteral("a,b,c"));
    setVoiceEnabled(false, QStringLiteral("b"));
    // a is already in the set, so enabling it again must not list it twice.
    setVoiceEnabled(true, QStringLiteral("a"));
    EXPECT_EQ(CloudPrefs::value(QStringLiteral("voiceBases")).toString(), QStringLiteral("a,c"));
    EXPECT_TRUE(voiceEnabled(QStringLiteral("c")));
    EXPECT_FALSE(voiceEnabled(QStringLiteral("b")));
    setVoiceEnabled(false, QStringLiteral("a"));
    setVoiceEnabled(false, QStringLiteral("c"));
    // Removing the last base must leave an empty string or no value; toString() reads both as
    // empty.
    EXPECT_EQ(CloudPrefs::value(QStringLiteral("voiceBases")).toString(), QString());
}
