/*
 * Runs the mail, text and sent lists, the reader and the thumbnail cache against fake home bases,
 * checking both what they show and which requests they send. Most tests start the store on a feed
 * first and then build a model on it, so the rows pass through a real fetch before a model reads
 * them. A reply is either set up ahead of time or kept back as a responder, which lets a test look
 * at the state while a request is still open. Delays pass by advancing the fixture's clock, so
 * retries and handovers can be checked to the millisecond. The last test needs no store and hands
 * rows straight to the item model.
 */
#include "mission/mail/RowsSectionModel.h"

#include "../MissionStoreFixture.h"
#include "mission/MissionChipFlow.h"
#include "mission/MissionScreenState.h"
#include "mission/mail/MailRowsModel.h"
#include "mission/mail/ReaderModel.h"
#include "mission/mail/SentSectionModel.h"
#include "mission/mail/ThumbnailCache.h"
#include "support/ScriptedDialogFacade.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>
#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;
using MissionFixtures::chip;
using MissionFixtures::row;

// Replaces three keys of the fixture's feed. The default drift is a JSON null, for which
// isString() is false, so startOn then waits for a mission without a drift text.
QJsonObject feedWith(const QJsonArray& email, const QJsonArray& messages = {},
                     const QJsonValue& drift = QJsonValue::Null)
{
    QJsonObject f = MissionFixtures::feed(QStringLiteral("main"));
    f.insert("email", email);
    f.insert("messages", messages);
    f.insert("textDrift", drift);
    return f;
}

QByteArray png()
{
    // The sides differ on purpose: a decoder that swapped width and height would fail the 4 by 3
    // check in the thumbnail test.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The number after "gm:" is that of the row the chip is put on (d1 on r1, a2 on r2), so the text
// of a request tells which row it came from.
const QJsonObject d1 = chip("delete", "brain-email-delete", "gm:1");
const QJsonObject d3 = chip("Delete forever", "brain-email-delete", "gm:3");
const QJsonObject d4 = chip("delete", "brain-email-delete", "gm:4");
const QJsonObject a2 = chip("archive", "brain-email-archive", "gm:2");

// Base for the tests that need a running store. It adds the screen state and the chip flow that
// the lists and readers share within one test.
class MailListsModelTest : public MissionStoreFixture
{
protected:
    // Every Mac serves the feed: the mail rows come from the mail Mac's, the texts from the texts
    // Mac's.
    void startOn(const QJsonObject& feed)
    {
        for (FakeHomeBase* mac : {&a, &b, &c})
            mac->reply("GET", "/mission", FakeReply::ok(MissionFixtures::bytes(feed)));
        store->start(baseOn(a, "a"), baseOn(b, "b"), baseOn(c, "c"));
        ASSERT_TRUE(
            waitUntil([this] { return gets(b) >= 1 && gets(c) >= 1 && store->mission().has_value(); }));
        // A mission being present does not tell which feed it came from, and one test starts the
        // store twice. So the sizes and the drift are compared as well; a restart on another feed
        // needs at least one of them to differ for this wait to notice the change.
        ASSERT_TRUE(waitUntil([this, feed] {
            return store->mission()->email.size() == feed.value("email").toArray().size() &&
                   store->mission()->messages.size() == feed.value("messages").toArray().size() &&
                   store->mission()->textDrift.has_value() == feed.value("textDrift").isString();
        }));
    }
    // Every change of the list goes through the item model tester, for as long as it lives.
    static void checked(MailRowsModel* items)
    {
        // The model is both the object under test and the tester's parent, so Qt deletes the
        // tester along with it. In Fatal mode the first inconsistency ends the whole test process.
        new QAbstractItemModelTester(items, QAbstractItemModelTester::FailureReportingMode::Fatal, items);
    }
    // Keeps the order of the rows, so comparing the result checks the order as well as which rows
    // are there.
    static QStringList ids(const QList<Mission::Row>& rows)
    {
        QStringList out;
        for (const Mission::Row& r : rows)
            out.append(r.id);
        return out;
    }

    // Must stay above chips: members are built in the order of declaration, and chips is given
    // this object. The same initializer dereferences jobs, so the base fixture has to have it
    // ready before SetUp runs.
    MissionScreenState state;
    MissionChipFlow chips{*jobs, state};
};

TEST_F(MailListsModelTest, ListTextsFollowTheFeedAndTheChecking)
{
    startOn(feedWith({}, {}, "Texts are 2 h behind"));
    RowsSectionModel inbox(MissionSection::email, *store, *jobs, chips);
    RowsSectionModel texts(MissionSection::messages, *store, *jobs, chips);
    checked(inbox.items());
    checked(texts.items());
    EXPECT_EQ(inbox.headerText(), QStringLiteral("UNREAD \u00b7 0"));
    EXPECT_TRUE(inbox.showsEmptyRow());
    EXPECT_FALSE(inbox.canSelect());
    EXPECT_EQ(inbox.emptyText(), QStringLiteral("Inbox is empty."));
    EXPECT_EQ(texts.emptyText(), QStringLiteral("No unread texts."));
    // The drift shows above the texts only.
    EXPECT_EQ(texts.note(), QStringLiteral("Texts are 2 h behind"));
    EXPECT_FALSE(inbox.note());

    // While a source is re-read on its Mac, its empty list says so.
    FakeHomeBase::Responder held;
    // Both handlers write to the same variable, which works because only one refresh is open at a
    // time: b answers for mail first, then c for texts.
    b.handle("POST", "/mission/refresh",
             [&held](const FakeRequest&, FakeHomeBase::Responder respond) { held = std::move(respond); });
    c.handle("POST", "/mission/refresh",
             [&held](const FakeRequest&, FakeHomeBase::Responder respond) { held = std::move(respond); });
    store->refresh(MissionSection::email);
    // Already true when refresh() returns, before any reply, and only for the section that was
    // asked. The empty text changes along with it.
    EXPECT_TRUE(inbox.checking());
    EXPECT_FALSE(texts.checking());
    EXPECT_EQ(inbox.emptyText(), QStringLiteral("Checking mail\u2026"));
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    held(FakeReply::ok("{}"));
    ASSERT_TRUE(waitUntil([&] { return !inbox.checking(); }));
    // A responder stays set after it has been called. Without this reset the next wait on held
    // would pass at once, with the mail request's responder instead of the one for the texts.
    held = nullptr;
    store->refresh(MissionSection::messages);
    EXPECT_EQ(texts.emptyText(), QStringLiteral("Checking texts\u2026"));
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    held(FakeReply::ok("{}"));
    ASSERT_TRUE(waitUntil([&] { return !texts.checking(); }));

    // New rows in a later feed show; every row counts in the header.
    store->stop();
    // The two list models live on through the restart, which shows that they follow the store and
    // not the feed they were built on.
    startOn(feedWith({row("r1", {d1}), row("r2", {a2})}));
    EXPECT_EQ(inbox.headerText(), QStringLiteral("UNREAD \u00b7 2"));
    EXPECT_EQ(ids(inbox.shownRows()), (QStringList{"r1", "r2"}));
    EXPECT_EQ(inbox.items()->rowCount(), 2);
}

TEST_F(MailListsModelTest, SelectionCountsOnlyDeleteChipsOfShownRows)
{
    // Three of the four rows can be deleted: r1, r3 and r4. In r1 the archive chip comes first, so
    // the delete chip has to be searched for, and r3 has a longer label with a capital letter.
    startOn(feedWith({row("r1", {a2, d1}), row("r2", {a2}), row("r3", {d3}), row("r4", {d4})}));
    RowsSectionModel inbox(MissionSection::email, *store, *jobs, chips);
    // Declared after inbox, so it is destroyed before the model it watches.
    QAbstractItemModelTester tester(inbox.items(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(inbox.selectTitle(), QStringLiteral("Select"));
    // Outside selection the role has no value at all, which a view can tell from the false of a
    // row that could be picked but is not.
    EXPECT_FALSE(inbox.items()->index(0).data(MailRowsModel::PickedRole).isValid());
    inbox.toggleSelecting();
    EXPECT_EQ(inbox.selectTitle(), QStringLiteral("Done"));
    EXPECT_EQ(inbox.items()->index(0).data(MailRowsModel::PickedRole), QVariant(false));
    EXPECT_EQ(inbox.deleteTitle(), QStringLiteral("Delete 0"));
    EXPECT_FALSE(inbox.canDelete());
    // A row without a delete chip counts for nothing.
    inbox.togglePick("r2");
    EXPECT_EQ(inbox.deleteTitle(), QStringLiteral("Delete 0"));
    inbox.togglePick("r1");
    inbox.togglePick("r3");
    // Three rows are picked, r1, r2 and r3, but the title counts delete chips: gm:1 and gm:3.
    EXPECT_EQ(inbox.deleteTitle(), QStringLiteral("Delete 2"));
    EXPECT_EQ(inbox.deleteChips().first().text, QStringLiteral("gm:1"));
    EXPECT_EQ(inbox.allTitle(), QStringLiteral("All"));
    inbox.pickAllOrNone();
    // Picks every shown row, r2 included, although only three of the four have something to
    // delete.
    EXPECT_EQ(inbox.picked().size(), 4);
    EXPECT_EQ(inbox.allTitle(), QStringLiteral("None"));
    // With all rows picked, the same call clears them, as the title "None" announced.
    inbox.pickAllOrNone();
    EXPECT_TRUE(inbox.picked().isEmpty());
    // "Done" ends selection with nothing picked.
    inbox.togglePick("r1");
    inbox.toggleSelecting();
    EXPECT_FALSE(inbox.selecting());
    EXPECT_TRUE(inbox.picked().isEmpty());
    // Selecting is entered once more to show that the picks were really dropped and not just
    // hidden while selection was off.
    inbox.toggleSelecting();
    EXPECT_TRUE(inbox.picked().isEmpty());
}

TEST_F(MailListsModelTest, BulkDeleteRunsThePickedRowsInOrderEachAwaited)
{
    startOn(feedWith({row("r1", {a2, d1}), row("r2", {a2}), row("r3", {d3}), row("r4", {d4})}));
    RowsSectionModel inbox(MissionSection::email, *store, *jobs, chips);
    checked(inbox.items());
    // Each request adds its responder here and stays open until the test calls it, so the size of
    // the list is the number of requests still waiting.
    QList<FakeHomeBase::Responder> held;
    b.handle("POST", "/mission/action", [&held](const FakeRequest&, FakeHomeBase::Responder respond) {
        held.append(std::move(respond));
    });
    inbox.toggleSelecting();
    for (const char* id : {"r1", "r2", "r3"})
        inbox.togglePick(QString::fromLatin1(id));

    ScriptedDialogFacade dialogs;
    // Dismissing the question changes nothing.
    inbox.requestDelete();
    ASSERT_EQ(dialogs.alerts().size(), 1);
    // Counts the delete chips, not the picks: r2 is picked too but has only an archive chip, so
    // three picked rows make "Delete 2".
    EXPECT_EQ(dialogs.alerts().first().title, QStringLiteral("Delete 2?"));
    EXPECT_EQ(dialogs.alerts().first().buttons.first().title, QStringLiteral("Delete 2"));
    EXPECT_EQ(dialogs.alerts().first().buttons.first().role, DialogFacade::Role::destructive);
    EXPECT_TRUE(inbox.selecting());
    EXPECT_EQ(inbox.picked().size(), 3);
    // The question is over by the time requestDelete() returns, so these checks need no wait.
    EXPECT_FALSE(inbox.confirming());

    // The answer has to be queued before the request, because the alert is put and answered inside
    // requestDelete(). The first request above had none queued and so counted as dismissed.
    dialogs.answerNextAlert(QStringLiteral("Delete 2"));
    inbox.requestDelete();
    // Selection ends before the first job starts.
    EXPECT_FALSE(inbox.selecting());
    EXPECT_TRUE(inbox.picked().isEmpty());
    ASSERT_TRUE(waitUntil([&held] { return held.size() == 1; }));
    EXPECT_EQ(bodyOf(b.requests("/mission/action").first()).value("text"), QStringLiteral("gm:1"));
    // The deleted row hides while its job runs, but still counts.
    EXPECT_EQ(ids(inbox.shownRows()), (QStringList{"r2", "r3", "r4"}));
    // The header counts the rows of the feed, four, while the item model holds only the three that
    // are shown.
    EXPECT_EQ(inbox.headerText(), QStringLiteral("UNREAD \u00b7 4"));
    EXPECT_EQ(inbox.items()->rowCount(), 3);
    // The next starts only once the first has an answer; a failure does not stop the run.
    QCoreApplication::processEvents();
    // The events were processed first to give a second request the chance to go out; without that,
    // a count of one would prove little.
    EXPECT_EQ(b.requests("/mission/action").size(), 1);
    // Taking the responder out empties the list, so the next wait for a size of one can be met
    // only by the request for gm:3.
    held.takeFirst()(FakeReply::withStatus(500, R"({"error":"busy"})"));
    ASSERT_TRUE(waitUntil([&held] { return held.size() == 1; }));
    EXPECT_EQ(bodyOf(b.requests("/mission/action").last()).value("text"), QStringLiteral("gm:3"));
    // The request carries the chip's label as the feed wrote it, not a common word for deleting.
    EXPECT_EQ(bodyOf(b.requests("/mission/action").last()).value("label"), QStringLiteral("Delete forever"));
    held.takeFirst()(FakeReply::ok(MissionFixtures::bytes(MissionFixtures::job("j3", "running", "gm:3"))));
    ASSERT_TRUE(waitUntil([this] { return jobs->toast().has_value(); }));
    // Still two at the end: the picked row r2 has no delete chip and sends nothing.
    EXPECT_EQ(b.requests("/mission/action").size(), 2);
}

TEST_F(MailListsModelTest, BulkDeleteSendsACalendarClashToTheAlert)
{
    // The first chip is a delete by its label but has the calendar script. It therefore counts for
    // "Delete 2", yet running it goes through the calendar check instead of straight to the Mac.
    startOn(
        feedWith({row("r1", {chip("delete invite", "brain-calendar-add", "Lunch|Fri")}), row("r2", {d4})}));
    // Set before the delete is asked for, so that the check made for r1's chip finds a clash.
    device.calendar->clashResult = PhoneCalendar::Clash{
        QUuid::createUuid(), {}, true, QStringLiteral("Already on your calendar"), QString()};
    b.reply("POST", "/mission/action",
            FakeReply::ok(MissionFixtures::bytes(MissionFixtures::job("j", "running", "gm:4"))));
    RowsSectionModel inbox(MissionSection::email, *store, *jobs, chips);
    checked(inbox.items());
    inbox.toggleSelecting();
    inbox.pickAllOrNone();
    ScriptedDialogFacade dialogs;
    dialogs.answerNextAlert(QStringLiteral("Delete 2"));
    inbox.requestDelete();
    // The clash stops that chip; the next one still runs.
    ASSERT_TRUE(waitUntil([this] { return b.requests("/mission/action").size() == 1; }));
    EXPECT_EQ(bodyOf(b.requests("/mission/action").first()).value("text"), QStringLiteral("gm:4"));
    // Only r1's chip asks the calendar; the mail delete of r2 goes out without a check.
    EXPECT_EQ(device.calendar->clashChecks.size(), 1);
}

TEST_F(MailListsModelTest, SentListWordsAndItsRetry)
{
    startOn(feedWith({}));
    // Building the model loads nothing. The list is asked for in appeared(), yet the placeholder
    // already speaks of checking, so the user never sees a false "No sent mail."
    SentSectionModel sent(*this->mail);
    checked(sent.items());
    EXPECT_EQ(sent.headerText(), QStringLiteral("SENT \u00b7 0"));
    EXPECT_EQ(sent.placeholder(), QStringLiteral("Checking sent mail\u2026"));
    EXPECT_FALSE(sent.footer());

    // Three tries fail, the fourth answers.
    int tries = 0;
    // The counter runs on across both loads: tries 1 and 2 belong to the first appeared(), 3 and 4
    // to the second.
    b.handle("GET", "/mission/sent", [&tries](const FakeRequest&, FakeHomeBase::Responder respond) {
        if (++tries < 4)
            respond(FakeReply::withStatus(503));
        else
            respond(FakeReply::ok(MissionFixtures::bytes(
                QJsonObject{{"rows", QJsonArray{row("s1", {}), row("s2", {})}}, {"note", "Last 50"}})));
    });
    // Finishes a load whose first try fails. It waits until the retry is on the clock before
    // moving time, since advancing earlier would pass over a timer that does not exist yet.
    const auto secondTry = [&] {
        // The second try comes 1.5 s after the first failed.
        ASSERT_TRUE(waitUntil([this] { return clock->msUntilNext() == 1500; }));
        clock->advance(1500ms);
        ASSERT_TRUE(waitUntil([&] { return !sent.loading(); }));
    };
    sent.appeared();
    EXPECT_TRUE(sent.loading());
    EXPECT_EQ(sent.placeholder(), QStringLiteral("Checking sent mail\u2026"));
    secondTry();
    // One load makes two tries and then gives up. The placeholder and the footer report the
    // failure only after the second.
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(sent.placeholder(), QStringLiteral("Sent mail didn't load. Press F5 to try again."));
    EXPECT_EQ(sent.footer(),
              QStringLiteral("Could not reach the home base for sent mail. Press F5 to try again."));

    // Still no list: coming back asks again, and this time the retry brings it.
    sent.appeared();
    secondTry();
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(sent.headerText(), QStringLiteral("SENT \u00b7 2"));
    // With rows to show there is no placeholder, and the footer changes from the error to the note
    // that came with the list.
    EXPECT_FALSE(sent.placeholder());
    EXPECT_EQ(sent.footer(), QStringLiteral("Last 50"));
    EXPECT_EQ(sent.items()->rowCount(), 2);
    // Coming back with a list in the store fetches nothing.
    sent.appeared();
    EXPECT_FALSE(sent.loading());
    EXPECT_EQ(tries, 4);

    // A fresh read that comes back empty.
    b.reply("GET", "/mission/sent", FakeReply::ok(R"({"rows":[]})"));
    // The first argument asks for a read even though the store has a list, where appeared() would
    // fetch nothing. An empty answer counts as a loaded list, so the words differ from those for a
    // failed load.
    runToEnd([&](auto done) { mail->loadSent(true, done); });
    EXPECT_EQ(sent.placeholder(), QStringLiteral("No sent mail."));
    EXPECT_EQ(sent.items()->rowCount(), 0);
}

TEST_F(MailListsModelTest, TheReaderAsksTheRightMacAndShowsWhatCameBack)
{
    startOn(feedWith({}));
    // Comes first among the row's buttons, yet the reader's reference is "im:7" from the reply
    // chip, because calendar adds are skipped.
    const Mission::Chip add{"add to calendar", "brain-calendar-add", "Lunch|Fri", false};
    const Mission::Chip reply{"reply", "brain-imessage-reply", "im:7", false};
    Mission::Row text;
    text.id = QStringLiteral("t1");
    text.title = QStringLiteral("Ann");
    text.buttons = {add, reply};
    text.open = Mission::Open{"Open", "imessage://ann"};
    // The three lines cover the cases of shape(): a caption with a photo, the user's own words,
    // and a line with neither name nor text.
    c.reply("POST", "/mission/read",
            FakeReply::ok(R"({"kind":"text","group":true,"body":"","messages":[)"
                          R"({"me":false,"who":"Ann","when":"9:01","text":" [Photo] ","photos":[5]},)"
                          R"({"me":true,"who":"Me","when":"9:02","text":"Nice"},)"
                          R"({"me":false,"when":"9:03","text":""}]})"));
    ReaderModel reader(text, *this->mail, chips, state);
    EXPECT_EQ(reader.title(), QStringLiteral("Text"));
    EXPECT_EQ(reader.kind(), QStringLiteral("text"));
    EXPECT_EQ(reader.ref(), QStringLiteral("im:7"));
    EXPECT_EQ(reader.body(), ReaderModel::Body::loading);
    // Nothing here opens Messages' own links.
    EXPECT_FALSE(reader.openUrl());
    reader.load();
    ASSERT_TRUE(waitUntil([&] { return reader.thread().has_value(); }));
    // The request arrives at c, the texts Mac, and its kind is "text" because of the reply chip's
    // script. The mail row further down goes to b in the same way.
    EXPECT_EQ(bodyOf(c.requests("/mission/read").first()), (QJsonObject{{"ref", "im:7"}, {"kind", "text"}}));
    EXPECT_EQ(reader.body(), ReaderModel::Body::lines);
    const QList<MissionThread::Line>& lines = reader.thread()->messages;
    const ReaderModel::LineShape first = ReaderModel::shape(lines[0], reader.group());
    EXPECT_EQ(first.who, QStringLiteral("Ann"));
    // The caption is only a placeholder for the photo, blanks around it included, so the photo
    // stands without a bubble.
    EXPECT_FALSE(first.bubble);
    EXPECT_EQ(first.photos, QList<qint64>{5});
    const ReaderModel::LineShape mine = ReaderModel::shape(lines[1], reader.group());
    // The user's own lines show no name even in a group, although the reply names "Me".
    EXPECT_FALSE(mine.who);
    EXPECT_TRUE(mine.bubble);
    EXPECT_FALSE(ReaderModel::shape(lines[2], reader.group()).bubble);
    // Without a group no names show.
    EXPECT_FALSE(ReaderModel::shape(lines[0], false).who);
    // The same caption without photos is a bubble.
    MissionThread::Line bare = lines[0];
    bare.photos.reset();
    EXPECT_TRUE(ReaderModel::shape(bare, true).bubble);

    // A mail row: the mail Mac; an HTML thread wins over its kind; an empty one does not.
    Mission::Row mail;
    mail.id = QStringLiteral("m1");
    mail.buttons = {Mission::Chip{"archive", "brain-email-archive", "gm:9", false}, add};
    mail.open = Mission::Open{"Open", "https://mail.google.com/mail/u/0/#inbox/9"};
    b.reply("POST", "/mission/read",
            FakeReply::ok(R"({"kind":"text","body":"b","messages":[],"html":"<p>x</p>"})"));
    // The local row named mail hides the fixture's member of that name, hence the this-> here.
    ReaderModel mailReader(mail, *this->mail, chips, state);
    EXPECT_EQ(mailReader.title(), QStringLiteral("Email"));
    EXPECT_EQ(mailReader.openLabel(), QStringLiteral("Open in Gmail"));
    EXPECT_TRUE(mailReader.openUrl());
    mailReader.load();
    ASSERT_TRUE(waitUntil([&] { return mailReader.thread().has_value(); }));
    EXPECT_EQ(bodyOf(b.requests("/mission/read").first()), (QJsonObject{{"ref", "gm:9"}, {"kind", "email"}}));
    // The reply says "text" and has a body as well, but its HTML is not empty and decides the
    // view. In the next reply the HTML is an empty string and the plain body is shown.
    EXPECT_EQ(mailReader.body(), ReaderModel::Body::html);
    b.reply("POST", "/mission/read",
            FakeReply::ok(R"({"kind":"email","body":"plain","messages":[],"html":""})"));
    ReaderModel plain(mail, *this->mail, chips, state);
    plain.load();
    ASSERT_TRUE(waitUntil([&] { return plain.thread().has_value(); }));
    EXPECT_EQ(plain.body(), ReaderModel::Body::plain);

    // A failure keeps the row's text under the Mac's sentence.
    b.reply("POST", "/mission/read", FakeReply::withStatus(404));
    ReaderModel failed(mail, *this->mail, chips, state);
    failed.load();
    ASSERT_TRUE(waitUntil([&] { return failed.failure().has_value(); }));
    EXPECT_EQ(failed.failure(), QStringLiteral("The home base could not open it."));
    EXPECT_EQ(failed.body(), ReaderModel::Body::failed);

    // Chip buttons: no space after a chip equal to the last one.
    Mission::Row twice = mail;
    // The buttons are add, archive, add. The comparison is by value, so the first add equals the
    // last chip and gets no space although two more follow; only the archive chip in the middle
    // gets one.
    twice.buttons = {add, mail.buttons[0], add};
    ReaderModel spaced(twice, *this->mail, chips, state);
    const QList<ReaderModel::ChipButton> buttons = spaced.chipButtons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_FALSE(buttons[0].spaceAfter);
    EXPECT_TRUE(buttons[1].spaceAfter);
    EXPECT_FALSE(buttons[2].spaceAfter);
    EXPECT_EQ(buttons[0].title, QStringLiteral("Calendar"));
    EXPECT_EQ(buttons[1].symbol, QStringLiteral("archivebox"));

    // A row without chips reads by its id, as mail.
    Mission::Row bare2;
    bare2.id = QStringLiteral("plain-id");
    ReaderModel noChips(bare2, *this->mail, chips, state);
    EXPECT_EQ(noChips.ref(), QStringLiteral("plain-id"));
    EXPECT_EQ(noChips.kind(), QStringLiteral("email"));
}

TEST_F(MailListsModelTest, TheReaderHandsOverAfterItCloses)
{
    startOn(feedWith({}));
    Mission::Row mail;
    mail.id = QStringLiteral("m1");
    const Mission::Chip respond{"respond", "brain-email-respond", "gm:9", true};
    mail.buttons = {respond};
    // Held by pointer so that the test can destroy the reader between the close request and the
    // chip's flow.
    auto reader = std::make_unique<ReaderModel>(mail, *this->mail, chips, state);
    QSignalSpy closing(reader.get(), &ReaderModel::closeRequested);
    reader->runChip(respond);
    EXPECT_EQ(closing.size(), 1);
    // The sheet is gone by the time the chip's flow runs.
    reader.reset();
    EXPECT_FALSE(state.drafting());
    // One millisecond short of the delay: 449 ms leave the draft unset, and one more makes the 450
    // at which it appears. The reader is already destroyed, so the pending step must not depend on
    // it.
    clock->advance(449ms);
    EXPECT_FALSE(state.drafting());
    clock->advance(1ms);
    EXPECT_EQ(state.drafting(), respond);

    ReaderModel again(mail, *this->mail, chips, state);
    std::optional<Mission::Row> handed;
    QObject::connect(&state, &MissionScreenState::agentMessageRequested, &state,
                     [&handed](const Mission::Row& row) { handed = row; });
    again.handToAgent();
    clock->advance(450ms);
    EXPECT_EQ(handed, mail);
}

TEST_F(MailListsModelTest, ThumbnailsAskOncePerSizeAndForgetFailures)
{
    startOn(feedWith({}));
    // Photo 9 is the one that fails; any other id gets the small PNG.
    c.handle("GET", "/mission/photo", [](const FakeRequest& request, FakeHomeBase::Responder respond) {
        respond(request.target.contains("id=9") ? FakeReply::withStatus(404)
                                                : FakeReply::ok(png(), "image/png"));
    });
    ThumbnailCache tiles(*mail, 128);
    // Asking for the state is what starts the fetch, and the first answer is "loading". The wait
    // below asks many times over, yet two requests remain two, so neither a pending nor a failed
    // photo is fetched again by the same cache.
    EXPECT_EQ(tiles.state(5), ThumbnailCache::State::loading);
    EXPECT_EQ(tiles.state(9), ThumbnailCache::State::loading);
    ASSERT_TRUE(waitUntil([&] {
        return tiles.state(5) != ThumbnailCache::State::loading &&
               tiles.state(9) != ThumbnailCache::State::loading;
    }));
    EXPECT_EQ(tiles.state(5), ThumbnailCache::State::shown);
    EXPECT_EQ(tiles.image(5).size(), QSize(4, 3));
    EXPECT_EQ(tiles.state(9), ThumbnailCache::State::failed);
    EXPECT_EQ(c.requests("/mission/photo").size(), 2);
    EXPECT_EQ(c.requests("/mission/photo").first().target, QByteArray("/mission/photo?id=5&px=128"));

    // Another view at the same size finds the picture in the store; the failure is asked again.
    ThumbnailCache again(*mail, 128);
    EXPECT_EQ(again.state(5), ThumbnailCache::State::shown);
    again.state(9);
    ASSERT_TRUE(waitUntil([&] { return again.state(9) == ThumbnailCache::State::failed; }));
    // Two requests from the first cache and one for photo 9 from this one. Photo 5 was shown at
    // the first call and cost nothing.
    EXPECT_EQ(c.requests("/mission/photo").size(), 3);
    // Each size is its own fetch.
    ThumbnailCache large(*mail, 300);
    large.state(5);
    ASSERT_TRUE(waitUntil([&] { return large.state(5) == ThumbnailCache::State::shown; }));
    EXPECT_EQ(c.requests("/mission/photo").last().target, QByteArray("/mission/photo?id=5&px=300"));
}

TEST(MailRowsModelTest, HidingShowingAndReorderingRowsTouchesOnlyThoseRows)
{
    // Only the ids are filled in, since this test is about which rows come, go and move.
    const auto make = [](const QStringList& ids) {
        QList<Mission::Row> rows;
        for (const QString& id : ids) {
            Mission::Row r;
            r.id = id;
            rows.append(r);
        }
        return rows;
    };
    MailRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    model.setRows(make({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(resets.size(), 0);
    // Even the first fill is an insertion and not a reset, and neighbouring rows go in together:
    // five rows, one signal.
    EXPECT_EQ(inserted.size(), 1);
    model.setRows(make({"a", "d"}));
    // b, c and e go away in two runs, b with c and then e alone, so there are two signals for
    // three rows.
    EXPECT_EQ(removed.size(), 2);
    model.setRows(make({"a", "b", "c", "d", "e"}));
    // The spy keeps its count: one signal from the first fill, then one for b with c and one for
    // e.
    EXPECT_EQ(inserted.size(), 3);
    EXPECT_EQ(resets.size(), 0);
    // Rows gone and one moved, not a new list: a row held by a view follows its row.
    const QPersistentModelIndex a(model.index(0));
    model.setRows(make({"e", "a"}));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowAt(0).id, QStringLiteral("e"));
    // The index was taken at row 0 and now says 1, because e was moved in front of it. A reset
    // would have made it invalid.
    EXPECT_EQ(a.row(), 1);
    // Picks are given by id, not by position, so the mark is on row 1, where a now stands.
    model.setPicked(QSet<QString>{"a"});
    EXPECT_EQ(model.index(1).data(MailRowsModel::PickedRole), QVariant(true));
    EXPECT_EQ(model.index(0).data(MailRowsModel::PickedRole), QVariant(false));
}

} // namespace
