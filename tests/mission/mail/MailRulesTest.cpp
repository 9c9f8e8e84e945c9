/*
 * Pins down the text rules behind the mail lists and the reader: symbols and titles for chips, the
 * reference a row is read by, photo captions, links and the sign-off of a reply. Most rules are
 * plain functions, checked with tables of inputs and results or with rows built by two small
 * helpers. The last two tests go through the stored settings instead, and each makes a temporary
 * home before it touches them.
 */
#include "mission/mail/MailRules.h"

#include "mission/mail/MailSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// The default text stands in where a test looks only at the label or the script.
Mission::Chip ruleChip(const QString& label, const QString& script,
                       const QString& text = QStringLiteral("ref"))
{
    return {label, script, text, false};
}

Mission::Row ruleRow(const QString& id, const QList<Mission::Chip>& buttons,
                     const std::optional<QString>& url = {})
{
    Mission::Row r;
    r.id = id;
    r.buttons = buttons;
    // Without a url the row has no open item at all, while an empty string makes one with an empty
    // address. The link test uses both and expects no link from either.
    if (url)
        r.open = Mission::Open{QStringLiteral("Open"), *url};
    return r;
}

TEST(MailRulesTest, ChipSymbolsByLabel)
{
    const struct
    {
        const char* label;
        const char* symbol;
    } cases[] = {
        {"archive", "archivebox"},
        {"Archive thread", "archivebox"},
        {"delete", "trash"},
        // The prefix rows come before the calendar test.
        {"delete calendar invite", "trash"},
        {"TRIAGE", "tray.and.arrow.down"},
        {"respond (Claude)", "sparkles"},
        {"add to calendar", "calendar.badge.plus"},
        {"My Calendar", "calendar.badge.plus"},
        // Not trimmed: leading blanks match no prefix.
        {" archive", "circle"},
        {" delete calendar", "calendar.badge.plus"},
        {"", "circle"},
        {"mark read", "circle"},
    };
    // The label is added to the message because the expectation is the same line for every case
    // and would not tell which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(MailRules::chipSymbol(QString::fromUtf8(c.label)), QString::fromUtf8(c.symbol)) << c.label;
}

TEST(MailRulesTest, ChipTitles)
{
    // A chip's title is cut to one word for "respond" and for calendar labels, in any case of
    // letters. Other labels keep their words, each with a capital first and small letters after
    // it, so "mARK rEAD" becomes "Mark Read".
    EXPECT_EQ(MailRules::chipTitle(QStringLiteral("respond with claude")), QStringLiteral("Respond"));
    EXPECT_EQ(MailRules::chipTitle(QStringLiteral("RESPOND")), QStringLiteral("Respond"));
    EXPECT_EQ(MailRules::chipTitle(QStringLiteral("add to calendar")), QStringLiteral("Calendar"));
    EXPECT_EQ(MailRules::chipTitle(QStringLiteral("mARK rEAD")), QStringLiteral("Mark Read"));
    // The menu title never shortens here: "add to calendar" keeps all three words, where the chip
    // says "Calendar".
    EXPECT_EQ(MailRules::menuTitle(QStringLiteral("add to calendar")), QStringLiteral("Add To Calendar"));
    EXPECT_EQ(MailRules::menuTitle(QStringLiteral("respond")), QStringLiteral("Respond"));
}

TEST(MailRulesTest, ReaderReferenceSkipsCalendarAdds)
{
    const Mission::Chip add = ruleChip("add to calendar", "brain-calendar-add", "Lunch|Fri");
    const Mission::Chip reply = ruleChip("respond", "brain-email-respond", "gm:42");
    EXPECT_EQ(MailRules::readerRef(ruleRow("r1", {})), QStringLiteral("r1"));
    EXPECT_EQ(MailRules::readerRef(ruleRow("r1", {add})), QStringLiteral("r1"));
    // When calendar adds are all there is, the row's own id is used, just as for a row without
    // chips.
    EXPECT_EQ(MailRules::readerRef(ruleRow("r1", {add, add})), QStringLiteral("r1"));
    // The first chip that is not a calendar add gives the reference, wherever it stands in the
    // row.
    EXPECT_EQ(MailRules::readerRef(ruleRow("r1", {add, reply})), QStringLiteral("gm:42"));
    // Exact, case-sensitive comparison.
    EXPECT_EQ(MailRules::readerRef(ruleRow("r1", {ruleChip("x", "Brain-calendar-add", "odd")})),
              QStringLiteral("odd"));
}

TEST(MailRulesTest, TextRowsAndFirstChips)
{
    const Mission::Chip archive1 = ruleChip("Archive", "brain-email-archive", "a1");
    const Mission::Chip archive2 = ruleChip("archive thread", "brain-email-archive-thread", "a2");
    const Mission::Chip text = ruleChip("reply", "brain-imessage-reply", "im:1");
    EXPECT_FALSE(MailRules::isTextRow(ruleRow("r", {archive1})));
    // One chip with the message script is enough, even behind a mail chip.
    EXPECT_TRUE(MailRules::isTextRow(ruleRow("r", {archive1, text})));
    EXPECT_FALSE(MailRules::isTextRow(ruleRow("r", {ruleChip("x", "Brain-imessage-reply")})));
    // Chips are matched by the start of the label without regard to case, and the first in the
    // row's order wins: "Archive" here, "archive thread" in the next check, where the first chip
    // does not match.
    EXPECT_EQ(MailRules::firstChip(ruleRow("r", {archive1, archive2}), "archive"), archive1);
    EXPECT_EQ(MailRules::firstChip(ruleRow("r", {text, archive2}), "archive"), archive2);
    EXPECT_FALSE(MailRules::firstChip(ruleRow("r", {text}), "delete"));
}

TEST(MailRulesTest, PhotoPlaceholdersCountWhatTheUserSees)
{
    // A caption is a placeholder when, with spaces and tabs at the ends removed, it is one
    // bracketed piece of fewer than 24 characters, brackets included: 21 letters make 23 and pass,
    // 22 make 24 and fail. A line break at the end is not removed, so that case fails too.
    const struct
    {
        QString text;
        bool placeholder;
    } cases[] = {
        {QStringLiteral("[]"), true},
        {QStringLiteral("[Photo]"), true},
        {QStringLiteral(" \t[Photo]\t "), true},
        {QStringLiteral("[") + QString(21, u'x') + QStringLiteral("]"), true},  // 23
        {QStringLiteral("[") + QString(22, u'x') + QStringLiteral("]"), false}, // 24
        // Four flags are four characters to the user, sixteen UTF-16 units.
        {QStringLiteral("[🇫🇷🇫🇷🇫🇷🇫🇷]"), true},
        {QStringLiteral("[Photo] ok"), false},
        {QStringLiteral("Photo]"), false},
        {QStringLiteral("[Photo]\n"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailRules::isPhotoPlaceholder(c.text), c.placeholder) << c.text.toStdString();
}

TEST(MailRulesTest, OpenItemsFollowTheLinkPolicy)
{
    // The label comes from the address alone and does not promise that the link can be opened:
    // "imessage:" and "message:" get one here, though openableLink gives nothing for them below.
    EXPECT_EQ(MailRules::openInLabel(QStringLiteral("https://mail.google.com/mail/u/0/#inbox/1")),
              QStringLiteral("Open in Gmail"));
    EXPECT_EQ(MailRules::openInLabel(QStringLiteral("imessage://+15550100")),
              QStringLiteral("Open in Messages"));
    EXPECT_EQ(MailRules::openInLabel(QStringLiteral("sms:+15550100")), QStringLiteral("Open in Messages"));
    EXPECT_EQ(MailRules::openInLabel(QStringLiteral("message://%3Cid%3E")), QStringLiteral("Open in Mail"));

    EXPECT_EQ(MailRules::openableLink(ruleRow("r", {}, QStringLiteral("sms:+15550100"))),
              QUrl(QStringLiteral("sms:+15550100")));
    EXPECT_TRUE(MailRules::openableLink(ruleRow("r", {}, QStringLiteral("https://mail.google.com/x"))));
    // Nothing here opens Messages' or Mail's own links, a local file or a broken address.
    EXPECT_FALSE(MailRules::openableLink(ruleRow("r", {}, QStringLiteral("imessage://+15550100"))));
    EXPECT_FALSE(MailRules::openableLink(ruleRow("r", {}, QStringLiteral("message://%3Cid%3E"))));
    EXPECT_FALSE(MailRules::openableLink(ruleRow("r", {}, QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(MailRules::openableLink(ruleRow("r", {}, QStringLiteral("http://exa mple.com/%%"))));
    EXPECT_FALSE(MailRules::openableLink(ruleRow("r", {}, QString())));
    EXPECT_FALSE(MailRules::openableLink(ruleRow("r", {})));
}

TEST(MailRulesTest, SignOffRewrites)
{
    const QString ab = QStringLiteral("AB");
    // The domain flag leaves out the line with the initials. A known closing on its own line is
    // replaced together with a short name line directly under it; where none is found, the
    // sign-off is added after an empty line. Blank space around the body is removed first, as the
    // last case shows.
    const struct
    {
        const char* body;
        bool domain;
        const char* out;
    } cases[] = {
        // A closing with a short name line under it.
        {"Hi,\n\nSure.\n\nBest,\nAnna Lee", false, "Hi,\n\nSure.\n\nRegards,\nAB"},
        {"Hi,\n\nSure.\n\nBest,\nAnna Lee", true, "Hi,\n\nSure.\n\nRegards,"},
        // Four words, or a full stop, is no name line: it stays and the tail follows it.
        {"Sure.\nThanks,\nAnna Lee Van Dyke", false, "Sure.\nThanks,\nAnna Lee Van Dyke\n\nRegards,\nAB"},
        {"Sure.\nThanks,\nAnna.", false, "Sure.\nThanks,\nAnna.\n\nRegards,\nAB"},
        // Capitals and blanks around a closing.
        {"Sure.\n  THANK YOU,\t", false, "Sure.\nRegards,\nAB"},
        // Only as a whole line, only with its comma.
        {"Sure.\nThanks", false, "Sure.\nThanks\n\nRegards,\nAB"},
        {"Sure.\nThanks!", false, "Sure.\nThanks!\n\nRegards,\nAB"},
        {"Sure.\nThanks, Anna", false, "Sure.\nThanks, Anna\n\nRegards,\nAB"},
        // A name line parted from its closing by an empty line.
        {"Sure.\nCheers,\n\nAnna", false, "Sure.\nCheers,\n\nAnna\n\nRegards,\nAB"},
        {"No closing here", false, "No closing here\n\nRegards,\nAB"},
        {"", false, "\n\nRegards,\nAB"},
        {"", true, "\n\nRegards,"},
        {"\n\n  Sure.  \n\n", true, "Sure.\n\nRegards,"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MailRules::applySignOff(QString::fromUtf8(c.body), c.domain, ab), QString::fromUtf8(c.out))
            << c.body;
    }
}

TEST(MailRulesTest, SignOffIsStableAcrossAccounts)
{
    const QString ab = QStringLiteral("AB");
    // Gives "Sure.\nRegards,\nAB". The rule must recognise its own output, "Regards," as a closing
    // and "AB" as the name under it, or a second run would add another sign-off.
    const QString personal = MailRules::applySignOff(QStringLiteral("Sure.\nBest,\nAnna"), false, ab);
    EXPECT_EQ(MailRules::applySignOff(personal, false, ab), personal);
    // Changing the account takes the initials away and changing back restores them, so a user can
    // switch to and fro without lines piling up.
    const QString domain = MailRules::applySignOff(personal, true, ab);
    EXPECT_EQ(domain, QStringLiteral("Sure.\nRegards,"));
    EXPECT_EQ(MailRules::applySignOff(domain, false, ab), personal);
    // Empty initials add no line at all.
    EXPECT_EQ(MailRules::applySignOff(QStringLiteral("Sure."), false, QString()),
              QStringLiteral("Sure.\n\nRegards,"));
}

TEST(MailRulesTest, SignOffReadsTheInitialsSetting)
{
    TempHome home;
    // No initials are stored yet, so the sign-off ends at the closing line. This form of the call
    // reads the setting itself instead of taking the initials as an argument.
    EXPECT_EQ(MailRules::applySignOff(QStringLiteral("Sure."), false), QStringLiteral("Sure.\n\nRegards,"));
    MailSettings::setInitials(QStringLiteral("J"));
    EXPECT_EQ(MailRules::applySignOff(QStringLiteral("Sure."), false),
              QStringLiteral("Sure.\n\nRegards,\nJ"));
    // The stored "J" is still there, but the domain account leaves it out.
    EXPECT_EQ(MailRules::applySignOff(QStringLiteral("Sure."), true), QStringLiteral("Sure.\n\nRegards,"));
}

TEST(MailRulesTest, SendingAccountsAreSettings)
{
    TempHome home;
    QList<MailSettings::Account> accounts = MailSettings::accounts();
    // The order matters as well as the number, since the checks below go by position.
    ASSERT_EQ(accounts.size(), 3);
    EXPECT_EQ(accounts[0].id, QStringLiteral("gmail"));
    EXPECT_EQ(accounts[1].id, QStringLiteral("icloud"));
    EXPECT_EQ(accounts[2].id, QStringLiteral("kestrow"));
    EXPECT_TRUE(accounts[0].address.isEmpty());
    MailSettings::setAddress(QStringLiteral("gmail"), QStringLiteral("me@gmail.com"));
    MailSettings::setAddress(QStringLiteral("kestrow"), QStringLiteral("me@kestrow.example"));
    EXPECT_EQ(MailSettings::address(QStringLiteral("gmail")), QStringLiteral("me@gmail.com"));
    EXPECT_EQ(MailSettings::address(QStringLiteral("kestrow")), QStringLiteral("me@kestrow.example"));
    // A known account without an address stays empty and does not fall back to Gmail; the fallback
    // is for ids outside the list.
    EXPECT_EQ(MailSettings::address(QStringLiteral("icloud")), QString());
    // Any other id, the empty one included, is the Gmail address.
    EXPECT_EQ(MailSettings::address(QString()), QStringLiteral("me@gmail.com"));
    EXPECT_EQ(MailSettings::address(QStringLiteral("personal")), QStringLiteral("me@gmail.com"));
}

} // namespace
