/*
 * Drives the phone's vault mostly through the shared Vault interface, the way Mission Control
 * reaches it. The tests write notes into a temporary folder, call the service, and compare its
 * answers with the bytes left on disk. Edits and new notes return an error text, or nothing on
 * success, while reads of a missing vault come back empty. The last tests go below that interface,
 * to the check that keeps reads inside the vault and to the background pool that does the work.
 */
#include "phone/PhoneVault.h"

#include "VaultText.h"

#include "VaultFixture.h"
#include "phone/VaultEdits.h"
#include "phone/VaultFeed.h"
#include "phone/VaultLayout.h"
#include "phone/VaultScan.h"
#include "platform/OffThread.h"
#include "support/Wait.h"

#include <QThread>
#include <QThreadPool>

using namespace std::chrono_literals;

namespace {} // namespace

// The base fixture is built before install() and torn down after the shared vault is cleared, so
// the registration doesn't outlast the fixture it works on.
class PhoneVaultTest : public VaultFixture
{
protected:
    PhoneVaultTest() { PhoneVault::install(); }
    ~PhoneVaultTest() override { Vault::setShared(nullptr); }

    // A vault whose layout file names folders of its own.
    void customLayout()
    {
        // The folder names go by position. The tests rely on "Work" taking the place of "1
        // Projects" and on "Inbox" receiving new notes.
        ASSERT_EQ(
            VaultLayout::save(
                VaultLayout{q("Work"), q("Life"), q("Inbox"), q("Days"), q("Ref"), q("Ideas"), {}}, vault),
            std::nullopt);
    }
};

TEST_F(PhoneVaultTest, IsTheRegisteredVaultOfMissionControl)
{
    EXPECT_NE(dynamic_cast<PhoneVault*>(&Vault::shared()), nullptr);
    EXPECT_FALSE(Vault::shared().isChosen());
    EXPECT_EQ(Vault::shared().root(), std::nullopt);
    ASSERT_EQ(Vault::shared().keep(dir.path()), std::nullopt);
    EXPECT_TRUE(Vault::shared().isChosen());
    EXPECT_EQ(Vault::shared().root(), vault);
    Vault::shared().forget();
    EXPECT_FALSE(Vault::shared().isChosen());

    // The picker's sample action: write it, then use it.
    const std::optional<QString> sample = makeSampleVault();
    ASSERT_TRUE(sample);
    Vault::shared().setCachedRoot(*sample);
    // root() gives the canonical form of the path, which can differ from the one handed in.
    EXPECT_EQ(Vault::shared().root(), VaultPaths::canonical(*sample));
    EXPECT_EQ(Vault::shared().mission(*sample).today.due.size(), 2);
}

TEST_F(PhoneVaultTest, CallsUseTheVaultsOwnLayout)
{
    customLayout();
    write(q("Work/Plan.md"), q("---\nphase: p\n---\n- [ ] Ship \U0001F4C5 2026-03-10\n"));
    write(q("Ideas/Plan ideas.md"), q("Ideas for the plan."));

    const Mission feed = Vault::shared().mission(dir.path());
    ASSERT_EQ(feed.today.due.size(), 1);
    EXPECT_EQ(feed.today.due[0].path, q("Work/Plan.md"));
    EXPECT_EQ(feed.today.next.size(), 1);

    const QList<Mission::SearchHit> hits = Vault::shared().search(dir.path(), q("plan"));
    // Work/Plan.md has the word in its file name alone, and with a capital, so the search has to
    // cover names and ignore case.
    EXPECT_EQ(hits.size(), 2);
    EXPECT_EQ(VaultState::stats().deadline, scheduler->now().addSecs(6))
        << "a search reads on its own 6 s budget";

    // The edit takes the line's number together with its text as the feed read it.
    EXPECT_EQ(Vault::shared().setTodo(dir.path(), q("Work/Plan.md"), 3, feed.today.due[0].raw, true, false),
              std::nullopt);
    // The box is ticked and a check mark with the completion date is added at the end; the second
    // date is the day of the edit. The rest of the note stays byte for byte.
    EXPECT_EQ(bytes(q("Work/Plan.md")),
              QByteArray("---\nphase: p\n---\n- [x] Ship \xF0\x9F\x93\x85 2026-03-10 "
                         "\xE2\x9C\x85 2026-03-10\n"));
    // Under this layout the default folder name is no longer editable. The note doesn't exist
    // either, but the error is about the folder, so that check comes before the reading.
    EXPECT_EQ(Vault::shared().setTodo(dir.path(), q("1 Projects/Plan.md"), 3, q("- [ ] Ship"), true, false),
              q("Not a note this screen may edit."));

    EXPECT_EQ(Vault::shared().newNote(dir.path(), q("Quick thought")), std::nullopt);
    EXPECT_TRUE(bytes(q("Inbox/Quick thought.md")));
    EXPECT_EQ(Vault::shared().newNote(dir.path(), q("  ")), q("The note is empty."));
}

TEST_F(PhoneVaultTest, AVaultThatWentAwayGivesEmptyAnswers)
{
    const QString gone = vault + q("/gone");
    EXPECT_TRUE(Vault::shared().mission(gone).today.due.isEmpty());
    EXPECT_TRUE(Vault::shared().search(gone, q("x")).isEmpty());
    // Here the path fits the default layout, so the call gets as far as reading the note and fails
    // there.
    EXPECT_EQ(Vault::shared().setTodo(gone, q("1 Projects/a.md"), 0, q("- [ ] a"), true, false),
              q("Could not read the note on this computer."));
    EXPECT_TRUE(Vault::shared().newNote(gone, q("x")).has_value());
}

TEST_F(PhoneVaultTest, ReadNoteStaysInsideTheVault)
{
    write(q("3 Resources/Ref.md"), q("reference"));
    QTemporaryDir outside;
    QFile secret(outside.path() + q("/secret.md"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    // Two ways out through links: a note that points to an outside file, and a folder that points
    // to an outside folder.
    link(q("3 Resources/leak.md"), secret.fileName());
    link(q("Out"), outside.path());

    EXPECT_EQ(VaultScan::readNote(vault, q("3 Resources/Ref.md")), q("reference"));
    EXPECT_EQ(VaultScan::readNote(vault, q("3 Resources/leak.md")), std::nullopt);
    EXPECT_EQ(VaultScan::readNote(vault, q("Out/secret.md")), std::nullopt);
    // The first ".." returns to the vault's root, the second leaves it, and the rest names the
    // outside folder from there.
    EXPECT_EQ(VaultScan::readNote(vault, q("3 Resources/../../") + QFileInfo(outside.path()).fileName() +
                                             q("/secret.md")),
              std::nullopt);

    // An evicted note is brought down within the budget.
    const QString evicted = vault + q("/3 Resources/Later.md");
    FakeCloudFiles::evict(evicted);
    cloud.arriveAfter(evicted, 600ms, "arrived");
    budget(8s);
    EXPECT_EQ(VaultScan::readNote(vault, q("3 Resources/Later.md")), q("arrived"));
    // The wait ends when the note arrives and doesn't use up the 8 s budget.
    EXPECT_EQ(waited, 600ms);
}

TEST_F(PhoneVaultTest, WorkRunsOffTheGuiThreadAndAnswersItsContext)
{
    write(q("1 Projects/P.md"), q("- [ ] Due \U0001F4C5 2026-03-01\n"));
    const QString folder = vault;
    QObject context;
    Qt::HANDLE workThread = nullptr;
    std::optional<QList<Mission::Due>> rows;
    // The first function runs on the pool, the second back on this thread through the event loop.
    // The folder is copied into the job; workThread is shared by reference, but is read after the
    // answer has come, when the job is done with it.
    OffThread::run(
        OffThread::vault(), &context,
        [folder, &workThread] {
            workThread = QThread::currentThreadId();
            return VaultFeed::due(folder, VaultLayout{});
        },
        [&rows](QList<Mission::Due> got) { rows = std::move(got); });
    ASSERT_TRUE(waitUntil([&rows] { return rows.has_value(); }));
    EXPECT_NE(workThread, QThread::currentThreadId());
    EXPECT_EQ(rows->size(), 1);

    // A context gone before the answer: the answer is dropped.
    bool answered = false;
    auto* gone = new QObject;
    OffThread::run(
        OffThread::vault(), gone, [] { return 1; }, [&answered](int) { answered = true; });
    // No events have been processed since run(), so the answer can't have been delivered before
    // the context goes.
    delete gone;
    // The work is done and its answer posted: delivering it finds no context.
    OffThread::vault().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}
