/*
 * Runs MacNotifications against a fake notification centre and checks which waiting chats get a
 * notification, when it is taken back and what a click on it emits. The fixture shares the fake
 * before it builds the object, so posts, withdrawals and clicks meet in one recorder. Session
 * lists go in through update, single asks through notifyAsk and bare posts through post; the tests
 * then compare the fake's records with the active set and the requests map. The chat key ties
 * these together: it names the notification, travels in its user info and comes back in the link.
 * Clicks arrive through the event loop, so signals can be counted only after events have run.
 */
#include "app/MacNotifications.h"

#include "core/DeepLink.h"
#include "session/PermissionNotifier.h"
#include "support/FakeNotificationCenter.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The defaults make a chat that is waiting for a permission, so a test passes an activity only for
// another state: "working" and std::nullopt both count as not waiting. The note only supplies the
// tool name for the body; a chat without one still waits.
Session chat(const QString& base, const QString& remote, const QString& title,
             std::optional<QString> activity = QStringLiteral("permission"),
             std::optional<QString> note = QStringLiteral("Allow: Bash ls -la"))
{
    Session s;
    s.baseId = base;
    s.remoteId = remote;
    s.title = title;
    s.activity = std::move(activity);
    s.note = std::move(note);
    return s;
}

class MacNotificationsTest : public ::testing::Test
{
protected:
    // The fake is shared first so that anything the object does with the centre, from its
    // construction on, reaches the fake. The automatic answer grants permission at once, which
    // lets most tests read posted() straight after a call. The callback reads m_appActive afresh,
    // so a test changes the flag and the next call sees it.
    MacNotificationsTest()
    {
        NotificationCenter::setShared(&m_center);
        m_center.setAutomaticAnswer(true);
        m_notifications = std::make_unique<MacNotifications>();
        m_notifications->setAppActive([this] { return m_appActive; });
    }
    // The object goes while the centre is still shared, then the shared pointer is cleared before
    // m_center, a member, is destroyed.
    ~MacNotificationsTest() override
    {
        m_notifications.reset();
        NotificationCenter::setShared(nullptr);
    }

    // Identifiers in posting order. The fake keeps a withdrawn notification in posted(), so this
    // is the history; shown() tells what is still up.
    QStringList postedIds() const
    {
        QStringList ids;
        for (const UserNotification& n : m_center.posted())
            ids.append(n.identifier);
        return ids;
    }

    FakeNotificationCenter m_center;
    std::unique_ptr<MacNotifications> m_notifications;
    // False puts the app in the background, where even the chat on screen is notified.
    bool m_appActive = false;
};

} // namespace

// The tool is the first word after an optional "Allow:" prefix, with white space around either
// ignored. The prefix needs no space after it, so "Allow:Read" gives "Read", but it is matched by
// case: "allow: Bash" has no prefix and yields its first word, "allow:". When no word is left, or
// there is no note, the result is "A tool".
TEST(MacNotificationsToolName, ReadsTheToolFromTheNote)
{
    const struct
    {
        std::optional<QString> note;
        QString tool;
    } cases[] = {
        {QStringLiteral("Allow: Bash rm -rf build"), QStringLiteral("Bash")},
        {QStringLiteral("   Allow:    Bash   x"), QStringLiteral("Bash")},
        {QStringLiteral("\tAllow:\tEdit file.txt\t"), QStringLiteral("Edit")},
        {QStringLiteral("Allow:"), QStringLiteral("A tool")},
        {QStringLiteral("Allow:   "), QStringLiteral("A tool")},
        {QStringLiteral("Write notes.md"), QStringLiteral("Write")},
        {QStringLiteral("allow: Bash"), QStringLiteral("allow:")},
        {QStringLiteral("Allow:Read"), QStringLiteral("Read")},
        {QStringLiteral("  "), QStringLiteral("A tool")},
        {QString(), QStringLiteral("A tool")},
        {std::nullopt, QStringLiteral("A tool")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacNotifications::toolName(c.note), c.tool)
            << c.note.value_or(QStringLiteral("<none>")).toStdString();
}

TEST_F(MacNotificationsTest, AWaitingChatIsNotifiedOnce)
{
    const QList<Session> sessions{
        chat(QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("Fix <b>the</b> build")),
        chat(QStringLiteral("b1"), QStringLiteral("r2"), QStringLiteral("Idle"), QStringLiteral("working"))};
    m_notifications->update(sessions, std::nullopt);
    // An assertion that stops the test, because first() on an empty list is not allowed.
    ASSERT_EQ(m_center.posted().size(), 1);
    const UserNotification n = m_center.posted().first();
    EXPECT_EQ(n.identifier, QStringLiteral("allow-b1/r1"));
    EXPECT_EQ(n.title, QStringLiteral("Fix <b>the</b> build"))
        << "as written; the centre shows it as plain text";
    EXPECT_EQ(n.body, QStringLiteral("Bash wants to run"));
    // The key travels with the notification, so a click can be turned into a link without looking
    // the chat up.
    EXPECT_EQ(n.userInfo, (QVariantMap{{QStringLiteral("chat"), QStringLiteral("b1/r1")}}));
    EXPECT_TRUE(n.sound);
    EXPECT_EQ(m_notifications->active(), QSet<QString>{QStringLiteral("b1/r1")});

    // The key is already in the active set, so an unchanged list posts nothing more.
    m_notifications->update(sessions, std::nullopt);
    EXPECT_EQ(m_center.posted().size(), 1) << "still the same wait";

    // The same chat listed twice gives one notification.
    const Session twice = chat(QStringLiteral("mac"), QStringLiteral("r9"), QStringLiteral("Legacy"),
                               QStringLiteral("permission"), std::nullopt);
    // The base id "mac" is left out of the key, hence "allow-r9" and not "allow-mac/r9". The first
    // chat is no longer listed, but its post stays in the history.
    m_notifications->update({twice, twice}, std::nullopt);
    EXPECT_EQ(postedIds(), (QStringList{QStringLiteral("allow-b1/r1"), QStringLiteral("allow-r9")}));
    EXPECT_EQ(m_center.posted().last().body, QStringLiteral("A tool wants to run"));
}

TEST_F(MacNotificationsTest, AChatOnScreenIsNotNotifiedForThatWait)
{
    const Session waiting = chat(QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("One"));
    const Session done =
        chat(QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("One"), std::nullopt);
    const QString key = QStringLiteral("b1/r1");

    m_appActive = true;
    m_notifications->update({waiting}, key);
    EXPECT_TRUE(m_center.posted().isEmpty());
    // The wait counts as handled although nothing was posted. This mark keeps the next update
    // quiet once the app is in the background.
    EXPECT_TRUE(m_notifications->active().contains(key));

    m_appActive = false; // the user switches away: still no notification for this wait
    m_notifications->update({waiting}, key);
    EXPECT_TRUE(m_center.posted().isEmpty());

    // Only the end of the wait removes the mark, so the update after this one is a fresh wait and
    // is posted.
    m_notifications->update({done}, key);
    EXPECT_FALSE(m_notifications->active().contains(key));
    m_notifications->update({waiting}, key);
    EXPECT_EQ(postedIds(), QStringList{QStringLiteral("allow-b1/r1")}) << "a new wait in the background";

    // On screen but the app is not in front: notified.
    m_notifications->update({}, std::nullopt);
    m_notifications->update({waiting}, key);
    EXPECT_EQ(m_center.posted().size(), 2);
    // In front but another chat shows: notified.
    m_notifications->update({}, std::nullopt);
    m_appActive = true;
    // Being in front is not enough to hold a notification back: the open chat's key must match the
    // waiting one too.
    m_notifications->update({waiting}, QStringLiteral("b1/other"));
    EXPECT_EQ(m_center.posted().size(), 3);
}

TEST_F(MacNotificationsTest, AChatThatStopsWaitingLosesItsNotification)
{
    const Session one = chat(QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("One"));
    const Session two = chat(QStringLiteral("b2"), QStringLiteral("r2"), QStringLiteral("Two"));
    m_notifications->update({one, two}, std::nullopt);
    // Seeds a request id that the end of the wait has to drop together with the notification.
    m_notifications->requests().insert(QStringLiteral("b1/r1"), QStringLiteral("req-1"));
    ASSERT_EQ(m_center.shown().size(), 2);

    Session oneWorking = one;
    oneWorking.activity = QStringLiteral("working");
    m_notifications->update({oneWorking, two}, std::nullopt);
    EXPECT_EQ(m_center.withdrawn(), QStringList{QStringLiteral("allow-b1/r1")});
    // The second chat kept waiting, so its notification is left alone.
    EXPECT_EQ(m_center.shown().keys(), QStringList{QStringLiteral("allow-b2/r2")});
    EXPECT_FALSE(m_notifications->requests().contains(QStringLiteral("b1/r1")));

    // Gone from the list altogether counts as not waiting.
    m_notifications->update({}, std::nullopt);
    EXPECT_TRUE(m_center.shown().isEmpty());
    EXPECT_TRUE(m_notifications->active().isEmpty());
}

TEST_F(MacNotificationsTest, TheFirstPostWaitsForPermission)
{
    // With no automatic answer the request stays open until answerAuthorization is called, which
    // lets the test look at the time in between.
    m_center.setAutomaticAnswer(std::nullopt);
    m_notifications->post(QStringLiteral("b1/r1"), QStringLiteral("One"), QStringLiteral("Bash"));
    EXPECT_TRUE(m_notifications->asked());
    EXPECT_EQ(m_center.authorizationRequests(), 1);
    // The post is held while the answer is open and goes out when permission is granted.
    EXPECT_TRUE(m_center.posted().isEmpty());
    m_center.answerAuthorization(true);
    EXPECT_EQ(postedIds(), QStringList{QStringLiteral("allow-b1/r1")});

    // Permission is settled by now, so this post goes straight to the centre without a second
    // request.
    m_notifications->post(QStringLiteral("b1/r2"), QStringLiteral("Two"), QStringLiteral("Edit"));
    EXPECT_EQ(m_center.authorizationRequests(), 1);
    EXPECT_EQ(m_center.posted().size(), 2);
}

TEST_F(MacNotificationsTest, ARefusalShowsNothingAndIsNotAskedAgain)
{
    m_center.setAutomaticAnswer(std::nullopt);
    m_notifications->update({chat(QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("One"))},
                            std::nullopt);
    m_center.answerAuthorization(false);
    EXPECT_TRUE(m_center.posted().isEmpty());

    // The first chat is still in the same wait, so it is not tried again after the refusal; only
    // the new one is posted.
    m_notifications->update({chat(QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("One")),
                             chat(QStringLiteral("b1"), QStringLiteral("r2"), QStringLiteral("Two"))},
                            std::nullopt);
    EXPECT_EQ(m_center.authorizationRequests(), 1);
    // Handed to the desktop, which drops it while notifications are not allowed.
    EXPECT_EQ(postedIds(), QStringList{QStringLiteral("allow-b1/r2")});
}

TEST_F(MacNotificationsTest, AChatThatStopsWaitingBeforePermissionIsGivenIsNotNotified)
{
    m_center.setAutomaticAnswer(std::nullopt);
    const Session one = chat(QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("One"));
    m_notifications->update({one}, std::nullopt);
    // The wait ends while its post is still held, so the later grant must not bring it up.
    m_notifications->update({}, std::nullopt);
    m_center.answerAuthorization(true);
    EXPECT_TRUE(m_center.shown().isEmpty());
}

// notifyAsk posts at most once while a chat is active, yet it stores the newest request id every
// time. A repeated "req-1" changes nothing; "req-2" replaces the id without a second notification,
// so the body keeps naming the first tool.
TEST_F(MacNotificationsTest, TheSessionScreenNotifiesEachAskOnce)
{
    const QString key = QStringLiteral("b1/r1");
    m_notifications->notifyAsk(key, QStringLiteral("req-1"), QStringLiteral("One"), QStringLiteral("Bash"));
    EXPECT_EQ(postedIds(), QStringList{QStringLiteral("allow-b1/r1")});
    EXPECT_EQ(m_center.posted().first().body, QStringLiteral("Bash wants to run"));
    EXPECT_EQ(m_notifications->requests().value(key), QStringLiteral("req-1"));

    m_notifications->notifyAsk(key, QStringLiteral("req-1"), QStringLiteral("One"), QStringLiteral("Bash"));
    m_notifications->notifyAsk(key, QStringLiteral("req-2"), QStringLiteral("One"), QStringLiteral("Edit"));
    EXPECT_EQ(m_center.posted().size(), 1) << "the chat is already notified";
    EXPECT_EQ(m_notifications->requests().value(key), QStringLiteral("req-2"));

    // In front: the ask is remembered but nothing is posted.
    m_notifications->clear(key);
    // Clearing withdraws the notification and forgets the request id as well.
    EXPECT_EQ(m_center.withdrawn(), QStringList{QStringLiteral("allow-b1/r1")});
    EXPECT_TRUE(m_notifications->requests().isEmpty());
    m_appActive = true;
    m_notifications->notifyAsk(key, QStringLiteral("req-3"), QStringLiteral("One"), QStringLiteral("Bash"));
    EXPECT_EQ(m_center.posted().size(), 1);
    EXPECT_EQ(m_notifications->requests().value(key), QStringLiteral("req-3"));
    // Unlike update, which marks a wait seen on screen as active, an ask reported in front leaves
    // the key out of the set.
    EXPECT_FALSE(m_notifications->active().contains(key));
}

TEST_F(MacNotificationsTest, AClickOpensTheChatLink)
{
    QSignalSpy opened(m_notifications.get(), &MacNotifications::linkActivated);
    const struct
    {
        QString key;
        QString link;
    } cases[] = {
        {QStringLiteral("b1/r1"), QStringLiteral("tarnvales://chat/b1/r1")},
        {QStringLiteral("b1/my chat"), QStringLiteral("tarnvales://chat/b1/my%20chat")},
        {QStringLiteral("b1/a?b#c%d"), QStringLiteral("tarnvales://chat/b1/a%3Fb%23c%25d")},
        {QStringLiteral("legacy-id"), QStringLiteral("tarnvales://chat/legacy-id")},
        {QStringLiteral("b1/Zoë"), QStringLiteral("tarnvales://chat/b1/Zo%C3%AB")},
    };
    for (const auto& c : cases) {
        // One spy serves all the cases, so each starts from a count of zero.
        opened.clear();
        m_notifications->post(c.key, QStringLiteral("Title"), QStringLiteral("Bash"));
        ASSERT_TRUE(m_center.click(MacNotifications::identifier(c.key)));
        EXPECT_EQ(opened.count(), 0) << "handed over from the event loop";
        ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
        const QUrl link = opened.first().first().toUrl();
        // Fully encoded, because "?", "#" and "%" in a key would otherwise read as query, fragment
        // and escape. For "b1/a?b#c%d" they become %3F, %23 and %25, while the slash between the
        // two ids stays. The "ë" turns into its two UTF-8 bytes, %C3%AB.
        EXPECT_EQ(link.toString(QUrl::FullyEncoded), c.link);
        // The app's link handling gets the key back, decoded once.
        EXPECT_EQ(chatKey(link.toString(QUrl::FullyEncoded)), c.key);
    }
}

// The app listens once its first frame is on screen, not when made: a notification an earlier run
// left on screen is heard from then on, and not before.
TEST_F(MacNotificationsTest, ANotificationAnEarlierRunLeftOpensItsChatOnceTheAppListens)
{
    {
        // Ends with its block, leaving its notification in the fake as a finished run would.
        MacNotifications earlier;
        earlier.post(QStringLiteral("b1/r1"), QStringLiteral("Title"), QStringLiteral("Bash"));
    }
    QSignalSpy opened(m_notifications.get(), &MacNotifications::linkActivated);
    ASSERT_TRUE(m_center.click(MacNotifications::identifier(QStringLiteral("b1/r1"))));
    // Gives a late delivery its chance, so the zero below means that the click was not heard.
    flushEvents();
    EXPECT_EQ(opened.count(), 0);

    m_notifications->listen();
    ASSERT_TRUE(m_center.click(MacNotifications::identifier(QStringLiteral("b1/r1"))));
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(opened.first().first().toUrl().toString(QUrl::FullyEncoded), QStringLiteral("tarnvales://chat/b1/r1"));
}

TEST_F(MacNotificationsTest, AClickWithoutAChatDoesNothing)
{
    QSignalSpy opened(m_notifications.get(), &MacNotifications::linkActivated);
    // No entry, an empty key, a number in place of a string, and a key under another name:
    // chatLink gives no link for any of them.
    for (const QVariantMap& info : {QVariantMap{}, QVariantMap{{QStringLiteral("chat"), QString()}},
                                    QVariantMap{{QStringLiteral("chat"), 42}},
                                    QVariantMap{{QStringLiteral("other"), QStringLiteral("b1/r1")}}}) {
        UserNotification n;
        n.identifier = QStringLiteral("allow-x");
        n.userInfo = info;
        m_center.post(n);
        ASSERT_TRUE(m_center.click(n.identifier));
        EXPECT_FALSE(MacNotifications::chatLink(info));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.count(), 0);
}

// The chat screens report their asks through the interface the app's one instance stands behind.
TEST(MacNotificationsShared, IsWhereChatScreensReportTheirAsks)
{
    // The cast yields the address of the base part, which is what shared() returns, so the two
    // pointers can be compared.
    EXPECT_EQ(PermissionNotifier::shared(), static_cast<PermissionNotifier*>(&MacNotifications::shared()));
}
