/*
 * Tests the unsent text kept per chat key, the time each draft last changed and the messages
 * queued for a chat. Drafts and their times live in two dictionaries of the standard key-value
 * store, "drafts" and "draftsAt", so some tests write or inspect those directly to check the
 * stored form. Each test has a temporary home and a clock that moves only when told to.
 */
#include "core/Drafts.h"

#include "platform/KeyValueStore.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
class DraftsTest : public ::testing::Test
{
protected:
    TempHome m_home;
    // Time stands still between calls to advance(), so a saved time can be compared exactly with
    // nowMs().
    ScopedManualScheduler m_clock;
};
} // namespace

TEST_F(DraftsTest, SavesRemovesAndStampsTheTime)
{
    const QString key = QStringLiteral("b1/r");
    EXPECT_EQ(draftText(key), QString());
    EXPECT_EQ(draftSavedAt(key), 0);

    saveDraft(QStringLiteral("half a thought"), key);
    EXPECT_EQ(draftText(key), QStringLiteral("half a thought"));
    EXPECT_EQ(draftSavedAt(key), double(m_clock->nowMs()));
    // The time is a floating-point number of milliseconds.
    EXPECT_EQ(KeyValueStore::standard().map(QStringLiteral("draftsAt"))->value(key).typeId(),
              QMetaType::Double);

    // Moves the clock by 3000 ms so the next stamp differs from the first. Saving an empty text
    // removes the draft's entry but still records when that happened, so a cleared draft can be
    // told from one never saved, whose time is 0.
    m_clock->advance(std::chrono::seconds(3));
    saveDraft(QString(), key);
    EXPECT_EQ(draftText(key), QString());
    EXPECT_FALSE(KeyValueStore::standard().map(QStringLiteral("drafts"))->contains(key));
    EXPECT_EQ(draftSavedAt(key), double(m_clock->nowMs()));

    saveDraft(QStringLiteral("other"), QStringLiteral("mac-chat"));
    EXPECT_EQ(draftText(QStringLiteral("mac-chat")), QStringLiteral("other"));
    EXPECT_EQ(storedTime(QStringLiteral("draftsAt"), QStringLiteral("mac-chat")), double(m_clock->nowMs()));
    EXPECT_EQ(storedTime(QStringLiteral("nothing"), QStringLiteral("mac-chat")), 0);
}

TEST_F(DraftsTest, DictionariesOfAnotherKindCountAsEmpty)
{
    KeyValueStore& store = KeyValueStore::standard();
    store.setValue(QStringLiteral("drafts"), QStringLiteral("not a dictionary"));
    EXPECT_EQ(draftText(QStringLiteral("k")), QString());

    // One value that is not text spoils the whole dictionary: the number under "n" makes the good
    // text under "k" read as empty too.
    store.setValue(QStringLiteral("drafts"),
                   QVariantMap{{QStringLiteral("k"), QStringLiteral("t")}, {QStringLiteral("n"), qint64(5)}});
    EXPECT_EQ(draftText(QStringLiteral("k")), QString());

    // Times may be stored as integers as well as floating-point numbers, but the text "12" is not
    // parsed and counts as no time.
    store.setValue(QStringLiteral("seenAt"), QVariantMap{{QStringLiteral("k"), qint64(12)}});
    EXPECT_EQ(storedTime(QStringLiteral("seenAt"), QStringLiteral("k")), 12);
    store.setValue(QStringLiteral("seenAt"), QVariantMap{{QStringLiteral("k"), QStringLiteral("12")}});
    EXPECT_EQ(storedTime(QStringLiteral("seenAt"), QStringLiteral("k")), 0);
}

TEST_F(DraftsTest, PendingMessagesAreTakenOnce)
{
    const QString key = QStringLiteral("b/r");
    EXPECT_EQ(takePendingMessage(key), std::nullopt);
    // There is one slot per key: queuing again replaces the waiting message, and taking it empties
    // the slot.
    queuePendingMessage(QStringLiteral("first"), key);
    queuePendingMessage(QStringLiteral("second"), key);
    EXPECT_EQ(takePendingMessage(key), QStringLiteral("second"));
    EXPECT_EQ(takePendingMessage(key), std::nullopt);
}

// A restart reads back every draft as it was saved: under a chat id or with a text that starts
// with U+FEFF, and beside a setting at the very end of the integer range.
TEST_F(DraftsTest, DraftsOutliveARestartWhateverTheirKeysAndTheSettingsBesideThem)
{
    // The keys differ only by a U+FEFF at the start or the end, and one is nothing else. If the
    // store dropped that character, keys would merge; each text contains its key, so a mix-up
    // would show.
    const QString bom = QStringLiteral("\uFEFF");
    const QStringList keys{QStringLiteral("b1/r"), QString(bom + QStringLiteral("b1/r")), bom,
                           QString(QStringLiteral("b1/r") + bom)};
    const auto textFor = [&](const QString& key) -> QString {
        return bom + QStringLiteral("draft for ") + key;
    };
    for (const QString& key : keys)
        saveDraft(textFor(key), key);
    // This is 2^63 - 512. Near there doubles are 1024 apart, so passing through one would round it
    // to 2^63, which is past the largest qint64. It comes back intact only if it is kept as an
    // integer.
    const qint64 nearTheEnd = std::numeric_limits<qint64>::max() - 511;
    KeyValueStore::standard().setValue(QStringLiteral("lastSeenCount"), nearTheEnd);

    // Stands in for the restart: the shared stores are dropped, so the reads below have to come
    // from what was saved in the temporary home.
    TempHome::resetSharedStores();
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(draftText(key), textFor(key));
    }
    EXPECT_EQ(KeyValueStore::standard().integer(QStringLiteral("lastSeenCount")), nearTheEnd);
}
