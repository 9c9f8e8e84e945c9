/*
 * Drives the reply sheet's model without any widgets, against two fake Macs whose answers each
 * test scripts and whose received requests it reads back. A typical test queues draft answers with
 * draftsFrom, builds a model on a chip, lets loaded() wait for one fetch, then edits, redrafts or
 * sends and checks both the model's properties and the JSON that arrived. The mail Mac is b; text
 * drafts go to a. Effects outside the model, such as the notice and the hidden rows, are read from
 * the store and the jobs object of the fixture. The later tests need no model: they check the
 * attachment limits and imports, and the sms: addresses built from a draft.
 */
#include "mission/mail/DraftSheetModel.h"

#include "../MissionStoreFixture.h"
#include "mission/mail/MailSettings.h"
#include "mission/mail/MessagesAddress.h"
#include "mission/mail/ReplyAttachments.h"
#include "platform/HttpClient.h"
#include "support/ScriptedDialogFacade.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using namespace std::chrono_literals;

// Notes how long each request may take, by path; carries nothing itself.
class TimeoutLog final : public HttpInterceptor
{
public:
    // Returning false lets the request go on to the fake Mac as usual, so logging doesn't change
    // what the tests see. The method is const, which is why the hash it writes to is mutable.
    bool takesOver(const HttpRequest& request) const override
    {
        timeouts.insert(request.url.path(), request.timeout);
        return false;
    }
    HttpCall send(HttpClient&, const HttpRequest&, QObject*, Callback) override { return {}; }
    // A path may be requested more than once, so each insert adds an entry. QMultiHash::value()
    // returns the one inserted last, and the send test relies on that: it reads 180 s after its
    // first send and 60 s after its second, without clearing the log in between.
    mutable QMultiHash<QString, std::chrono::milliseconds> timeouts;
};

// The default body ends with a closing line and a name, "Best," and "Jo", because the account
// tests check how that ending is rewritten when the sender changes. A body without such an ending,
// like "Yes!" in the redraft test, shows only that the text was taken over.
QJsonObject draftJson(const QString& account,
                      const QString& body = QStringLiteral("Hi Ann,\n\nYes.\n\nBest,\nJo"))
{
    return {{"kind", "email"},        {"account", account}, {"to", "ann@example.com"},
            {"subject", "Re: Lunch"}, {"body", body},       {"inReplyTo", "<m1@x>"}};
}

class DraftSheetModelTest : public MissionStoreFixture
{
protected:
    void SetUp() override
    {
        serveFeed(a, "main");
        startWithFeed(baseOn(a, "a"), baseOn(b, "b"));
        // Initials and addresses are set before a test builds its model, since the expected texts
        // are made from them: "JD" ends the closing for a personal account, and the addresses
        // appear in the caption. The account names are the same ones the drafts carry.
        MailSettings::setInitials(QStringLiteral("JD"));
        MailSettings::setAddress(QStringLiteral("gmail"), QStringLiteral("jo@gmail.com"));
        MailSettings::setAddress(QStringLiteral("icloud"), QStringLiteral("jo@icloud.com"));
        MailSettings::setAddress(QStringLiteral("kestrow"), QStringLiteral("jo@kestrow.example"));
        HttpClient::shared().addInterceptor(log);
    }
    // The shared client outlives the test, so an interceptor left in place would still be asked
    // about the requests of later tests.
    void TearDown() override { HttpClient::shared().removeInterceptor(log); }

    // Answers every draft request of the mail Mac with the next of these accounts.
    void draftsFrom(QStringList accounts)
    {
        // The handler is a lambda that can't change its captures, so the list sits behind a shared
        // pointer that every call works on. Names are taken off the front until one is left, and
        // that one is then repeated: {"gmail", "kestrow"} answers gmail, kestrow, kestrow and so
        // on. The list must hold at least one name, because first() on an empty list is invalid.
        auto left = std::make_shared<QStringList>(std::move(accounts));
        b.handle("POST", "/mission/draft", [left](const FakeRequest&, FakeHomeBase::Responder respond) {
            const QString account = left->size() > 1 ? left->takeFirst() : left->first();
            respond(FakeReply::ok(MissionFixtures::bytes(draftJson(account))));
        });
    }
    // Runs one load to its end, whether it succeeds or fails. The count covers both Macs, so the
    // helper works for mail and text chips alike and also catches a load that asks twice or not at
    // all. The model must be working as soon as load() returns; otherwise the wait would end at
    // once, before any answer came. A failed ASSERT here leaves only this helper, and the calling
    // test runs on.
    void loaded(DraftSheetModel& model, const QString& guide = {})
    {
        const qsizetype before = b.requests("/mission/draft").size() + a.requests("/mission/draft").size();
        model.load(guide);
        ASSERT_TRUE(model.working());
        ASSERT_TRUE(waitUntil([&] { return !model.working(); }));
        ASSERT_EQ(b.requests("/mission/draft").size() + a.requests("/mission/draft").size(), before + 1);
    }
    QJsonObject lastDraftBody() { return bodyOf(b.requests("/mission/draft").last()); }

    // Builds a file of exactly the given size, so the limit tests can count bytes. The content is
    // plain 'x', which makes the encoded form predictable: five bytes become "eHh4eHg=" in the
    // send test.
    static MissionMail::ReplyFile file(const QString& name, qsizetype bytes)
    {
        MissionMail::ReplyFile f;
        f.name = name;
        f.type = QStringLiteral("text/plain");
        f.data = QByteArray(bytes, 'x');
        return f;
    }

    std::shared_ptr<TimeoutLog> log = std::make_shared<TimeoutLog>();
    // The ref "gm:main" is used twice: it is sent with the draft request, and it is the key under
    // which the answered row is hidden after a successful send.
    const Mission::Chip mailChip{"respond", "brain-draft-reply", "gm:main", true};
};

TEST_F(DraftSheetModelTest, OpensWorkingAndFillsFromTheDraft)
{
    draftsFrom({"gmail"});
    DraftSheetModel model(mailChip, *mail);
    EXPECT_EQ(model.title(), QStringLiteral("Reply by email"));
    // The model counts as working from its construction, before load() is called, so the sheet can
    // open with its progress text and a disabled Send.
    EXPECT_TRUE(model.working());
    EXPECT_EQ(model.workingText(), QStringLiteral("Claude is drafting on the home base\u2026"));
    EXPECT_FALSE(model.canSend());
    loaded(model);
    // A reply to a mail row goes to the mail Mac, without "from" while no account is chosen.
    EXPECT_EQ(lastDraftBody(), (QJsonObject{{"ref", "gm:main"}, {"kind", "email"}, {"guide", ""}}));
    EXPECT_EQ(model.from(), QStringLiteral("gmail"));
    EXPECT_EQ(model.to(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(model.subject(), QStringLiteral("Re: Lunch"));
    // The draft's body is taken as the Mac wrote it.
    EXPECT_EQ(model.message(), QStringLiteral("Hi Ann,\n\nYes.\n\nBest,\nJo"));
    EXPECT_EQ(model.caption(), QStringLiteral("Send goes out from jo@gmail.com."));
    EXPECT_TRUE(model.canSend());
    EXPECT_FALSE(model.warning());
    EXPECT_FALSE(model.onThread());

    // A chip of the other kind changes the title, the caption and the Mac that is asked. The
    // caption is already right before any draft has arrived.
    DraftSheetModel text(Mission::Chip{"reply", "brain-imessage-reply", "im:1", false}, *mail);
    EXPECT_EQ(text.title(), QStringLiteral("Reply by text"));
    EXPECT_EQ(text.caption(), QStringLiteral("Messages opens with this filled in; you click send there."));
    a.reply("POST", "/mission/draft",
            FakeReply::ok(
                R"({"kind":"text","account":"gmail","to":"+15550100","subject":"","body":"Yes",)"
                R"("inReplyTo":"","warning":"Check the <b>date</b>","attachments":["a.pdf","b.jpg"]})"));
    loaded(text);
    // Texts go to the texts Mac (the main one here).
    EXPECT_EQ(bodyOf(a.requests("/mission/draft").last()),
              (QJsonObject{{"ref", "im:1"}, {"kind", "text"}, {"guide", ""}}));
    // Without a handle the recipient is the draft's To; outside texts stay as they came.
    EXPECT_EQ(text.textRecipient(), QStringLiteral("+15550100"));
    EXPECT_EQ(text.warning(), QStringLiteral("Check the <b>date</b>"));
    EXPECT_EQ(text.onThread(), QStringLiteral("On the thread: a.pdf, b.jpg"));
    EXPECT_TRUE(text.canOpenMessages());
}

TEST_F(DraftSheetModelTest, TheChosenAccountShapesRedraftsAndTheClosing)
{
    // Four answers for the four loads below. The first sets gmail, and the choices made by hand
    // then move the sender to icloud. The second answer, gmail, doesn't undo that choice, the
    // third moves to kestrow, and the fourth moves back to gmail.
    draftsFrom({"gmail", "gmail", "kestrow", "gmail"});
    DraftSheetModel model(mailChip, *mail);
    loaded(model);
    // Choosing the account in effect changes nothing.
    model.setFrom(QStringLiteral("gmail"));
    EXPECT_EQ(model.message(), QStringLiteral("Hi Ann,\n\nYes.\n\nBest,\nJo"));
    // Changing the account rewrites the end of the message on the spot, with no request.
    // "Best,\nJo" becomes "Regards," for the domain mailbox, where no initials follow, and the
    // next switch to icloud turns that into "Regards,\nJD".
    model.setFrom(QStringLiteral("kestrow"));
    EXPECT_EQ(model.message(), QStringLiteral("Hi Ann,\n\nYes.\n\nRegards,"));
    EXPECT_EQ(model.caption(),
              QStringLiteral("Send goes out from jo@kestrow.example with your Kestrow footer. "
                             "Separate addresses with commas."));
    model.setFrom(QStringLiteral("icloud"));
    EXPECT_EQ(model.message(), QStringLiteral("Hi Ann,\n\nYes.\n\nRegards,\nJD"));
    EXPECT_EQ(model.caption(), QStringLiteral("Send goes out from jo@icloud.com."));

    // A choice between the personal accounts survives a draft naming the other one.
    loaded(model);
    // A personal choice is sent as "personal" rather than as the account's own name, so the Mac
    // isn't told whether it was gmail or icloud. That is why a draft answering gmail can leave
    // icloud selected.
    EXPECT_EQ(lastDraftBody().value("from"), QStringLiteral("personal"));
    EXPECT_EQ(model.from(), QStringLiteral("icloud"));
    // A draft naming the domain mailbox switches to it ...
    loaded(model);
    EXPECT_EQ(model.from(), QStringLiteral("kestrow"));
    // ... and one naming a personal account switches back.
    loaded(model);
    EXPECT_EQ(lastDraftBody().value("from"), QStringLiteral("kestrow"));
    EXPECT_EQ(model.from(), QStringLiteral("gmail"));
}

TEST_F(DraftSheetModelTest, ARedraftReplacesTheFieldsButKeepsNoteAndAttachments)
{
    draftsFrom({"gmail"});
    DraftSheetModel model(mailChip, *mail);
    loaded(model);
    // Each field gets a value that differs from the draft, so the checks after the redraft can
    // tell a replaced field from one that was merely left alone. The note and the file are set
    // too, because those two must survive.
    model.setTo(QStringLiteral("someone@else"));
    model.setSubject(QStringLiteral("edited"));
    model.setMessage(QStringLiteral("edited"));
    model.setGuide(QStringLiteral("shorter, say yes"));
    ASSERT_TRUE(model.attachments().attach(file("a.txt", 3)));

    b.handle("POST", "/mission/draft", [](const FakeRequest&, FakeHomeBase::Responder respond) {
        respond(FakeReply::ok(MissionFixtures::bytes(draftJson("gmail", "Yes!"))));
    });
    model.redraft();
    // redrafting() sets a later fetch apart from the first one, and the shorter working text goes
    // with it. It is false again once the fetch has ended, also after a failure.
    EXPECT_TRUE(model.redrafting());
    EXPECT_EQ(model.workingText(), QStringLiteral("Working\u2026"));
    ASSERT_TRUE(waitUntil([&] { return !model.working(); }));
    EXPECT_EQ(lastDraftBody().value("guide"), QStringLiteral("shorter, say yes"));
    EXPECT_EQ(model.to(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(model.subject(), QStringLiteral("Re: Lunch"));
    EXPECT_EQ(model.message(), QStringLiteral("Yes!"));
    EXPECT_EQ(model.guide(), QStringLiteral("shorter, say yes"));
    EXPECT_EQ(model.attachments().files().size(), 1);

    // A failed redraft keeps the draft and the fields and shows the Mac's sentence.
    b.reply("POST", "/mission/draft", FakeReply::withStatus(500, R"({"error":"Claude is busy."})"));
    model.setMessage(QStringLiteral("mine"));
    model.redraft();
    ASSERT_TRUE(waitUntil([&] { return !model.working(); }));
    EXPECT_EQ(model.failure(), QStringLiteral("Claude is busy."));
    EXPECT_EQ(model.message(), QStringLiteral("mine"));
    EXPECT_TRUE(model.draft());
    EXPECT_FALSE(model.redrafting());
}

TEST_F(DraftSheetModelTest, AFailedFirstFetchLeavesOnlyTheSentence)
{
    // This answer has no JSON error to show, so the model falls back to a sentence of its own.
    // With an "error" in the body, as in the redraft test, the Mac's sentence is shown instead.
    b.reply("POST", "/mission/draft", FakeReply::withStatus(404));
    DraftSheetModel model(mailChip, *mail);
    loaded(model);
    EXPECT_EQ(model.failure(), QStringLiteral("The home base could not draft that."));
    EXPECT_FALSE(model.draft());
    EXPECT_FALSE(model.canSend());
    EXPECT_FALSE(model.canOpenMessages());
}

TEST_F(DraftSheetModelTest, SendingPostsTheReplyAndClosesTheSheet)
{
    draftsFrom({"icloud"});
    DraftSheetModel model(mailChip, *mail);
    loaded(model);
    // Spaces and tabs surround the list of addresses, and the body expected below has them removed
    // at both ends. The comma and space between the two addresses stay as typed.
    model.setTo(QStringLiteral(" \tann@example.com, bob@example.com\t "));
    ASSERT_TRUE(model.attachments().attach(file("a.txt", 5)));
    b.reply("POST", "/mission/send", FakeReply::ok("{}"));
    // The spy has to be in place before send(), as it records only signals emitted after it was
    // made.
    QSignalSpy closed(&model, &DraftSheetModel::closeRequested);
    model.send();
    EXPECT_TRUE(model.working());
    ASSERT_TRUE(waitUntil([&] { return !model.working(); }));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(
        bodyOf(b.requests("/mission/send").first()),
        (QJsonObject{{"account", "icloud"},
                     {"to", "ann@example.com, bob@example.com"},
                     {"subject", "Re: Lunch"},
                     {"body", "Hi Ann,\n\nYes.\n\nBest,\nJo"},
                     {"inReplyTo", "<m1@x>"},
                     {"refs", QJsonArray()},
                     {"files", QJsonArray{QJsonObject{
                                   {"name", "a.txt"}, {"type", "text/plain"}, {"data", "eHh4eHg="}}}}}));
    EXPECT_EQ(log->timeouts.value(QStringLiteral("/mission/send")), 180s);
    // The answered row leaves the lists.
    EXPECT_TRUE(jobs->hiddenKeys().contains(QStringLiteral("gm:main")));
    EXPECT_EQ(store->notice(), QStringLiteral("Sent to ann@example.com, bob@example.com."));

    // Without files the send may take a minute.
    model.attachments().removeFile(model.attachments().files().first().id);
    model.send();
    ASSERT_TRUE(waitUntil([&] { return b.requests("/mission/send").size() == 2 && !model.working(); }));
    EXPECT_EQ(log->timeouts.value(QStringLiteral("/mission/send")), 60s);
}

TEST_F(DraftSheetModelTest, AFailedSendKeepsEverythingForAnotherTry)
{
    draftsFrom({"gmail"});
    DraftSheetModel model(mailChip, *mail);
    loaded(model);
    // A To of spaces enables Send; the Mac's answer decides.
    model.setTo(QStringLiteral("   "));
    EXPECT_TRUE(model.canSend());
    b.reply("POST", "/mission/send", FakeReply::withStatus(400, R"({"error":"No recipient."})"));
    QSignalSpy closed(&model, &DraftSheetModel::closeRequested);
    model.send();
    ASSERT_TRUE(waitUntil([&] { return !model.working(); }));
    EXPECT_EQ(model.failure(), QStringLiteral("No recipient."));
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(bodyOf(b.requests("/mission/send").first()).value("to"), QStringLiteral(""));
    // The row is hidden only after a send that succeeded. Hiding it here would take an unanswered
    // mail out of the lists.
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("gm:main")));
    model.send();
    ASSERT_TRUE(waitUntil([&] { return b.requests("/mission/send").size() == 2 && !model.working(); }));
    // Comparing the raw bytes of both requests covers every field at once: the failed try left
    // nothing changed, cleared or added.
    EXPECT_EQ(b.requests("/mission/send").at(0).body, b.requests("/mission/send").at(1).body);
}

TEST_F(DraftSheetModelTest, TheConfirmationCountsTheFiles)
{
    draftsFrom({"gmail"});
    DraftSheetModel model(mailChip, *mail);
    loaded(model);
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Send to ann@example.com?"));
    model.attachments().attach(file("a", 1));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Send to ann@example.com with 1 file?"));
    model.attachments().attach(file("b", 1));
    EXPECT_EQ(model.confirmTitle(), QStringLiteral("Send to ann@example.com with 2 files?"));

    ScriptedDialogFacade dialogs;
    b.reply("POST", "/mission/send", FakeReply::ok("{}"));
    // No answer is scripted for this first question, so it is asked and recorded but nothing is
    // sent. The second call, with "Send" as the answer, is the one that posts. send() itself asks
    // nothing; the question belongs to requestSend().
    model.requestSend();
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_EQ(dialogs.alerts().first().title, QStringLiteral("Send to ann@example.com with 2 files?"));
    EXPECT_TRUE(b.requests("/mission/send").isEmpty());
    dialogs.answerNextAlert(QStringLiteral("Send"));
    model.requestSend();
    ASSERT_TRUE(waitUntil([&] { return b.requests("/mission/send").size() == 1; }));
}

TEST_F(DraftSheetModelTest, AnswersForAClosedSheetAreDropped)
{
    FakeHomeBase::Responder held;
    // Keeping the responder instead of using it leaves the send open for as long as the test
    // likes, so the model can be destroyed between the request and its answer.
    b.handle("POST", "/mission/send",
             [&held](const FakeRequest&, FakeHomeBase::Responder respond) { held = std::move(respond); });
    draftsFrom({"gmail"});
    auto model = std::make_unique<DraftSheetModel>(mailChip, *mail);
    loaded(*model);
    model->send();
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    // From here on the answer has no sheet to return to. It must not reach the destroyed model,
    // yet the notice and the hidden row must still appear, so they can't depend on the model being
    // alive.
    model.reset();
    held(FakeReply::ok("{}"));
    // The store still carries the send's effects.
    ASSERT_TRUE(waitUntil([this] { return store->notice().has_value(); }));
    EXPECT_TRUE(jobs->hiddenKeys().contains(QStringLiteral("gm:main")));
}

TEST_F(DraftSheetModelTest, AttachmentLimits)
{
    ReplyAttachments files;
    QSignalSpy refused(&files, &ReplyAttachments::refused);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(files.attach(file(QString::number(i), 1)));
    // An eleventh whatever its size.
    EXPECT_FALSE(files.attach(file("11", 0)));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().first().toString(),
              QStringLiteral("Attachments are capped at 10 files and 20 MB."));

    ReplyAttachments bytes;
    // The byte limit is inclusive. With 10 bytes left, a file of 11 is refused and one of 10 fits,
    // which brings the total to 20 * 1024 * 1024 = 20,971,520. The refused file leaves the total
    // as it was, or the last one would no longer fit.
    ASSERT_TRUE(bytes.attach(file("big", ReplyAttachments::kMaxBytes - 10)));
    EXPECT_FALSE(bytes.attach(file("one too many", 11)));
    EXPECT_TRUE(bytes.attach(file("exactly", 10)));
    EXPECT_EQ(bytes.totalBytes(), 20'971'520);

    // Removing and adding the same file again gives it a new identity.
    const QUuid first = bytes.files().first().id;
    const MissionMail::ReplyFile again = bytes.files().first();
    bytes.removeFile(first);
    EXPECT_EQ(bytes.files().size(), 1);
    MissionMail::ReplyFile copy = file(again.name, 1);
    EXPECT_NE(copy.id, first);
}

TEST_F(DraftSheetModelTest, PickedFilesAndPhotosAreNamedTypedAndBudgeted)
{
    QTemporaryDir dir;
    // Returns the path of a finished file: the local QFile is closed when the lambda ends, so the
    // data is on disk before an import reads it.
    const auto write = [&dir](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    ReplyAttachments files;
    QSignalSpy refused(&files, &ReplyAttachments::refused);
    // The missing file is passed over without a refusal, since that signal is for the limits.
    // Importing runs in the background, hence the wait on busy() before the list is read. An
    // extension that isn't known gives the general binary type, even though the content is
    // printable.
    files.importFiles({write("notes.txt", "hi"), write("data.zzqx", "??"), dir.filePath("missing.txt")});
    ASSERT_TRUE(waitUntil([&] { return !files.busy(); }));
    ASSERT_EQ(files.files().size(), 2);
    EXPECT_EQ(files.files()[0].name, QStringLiteral("notes.txt"));
    EXPECT_EQ(files.files()[0].type, QStringLiteral("text/plain"));
    EXPECT_EQ(files.files()[0].data, QByteArray("hi"));
    EXPECT_EQ(files.files()[1].type, QStringLiteral("application/octet-stream"));
    EXPECT_TRUE(refused.isEmpty());

    // Three photos with two files held are numbered 3, 4, 5; a refused one does not count.
    const QString big = write("big.jpg", QByteArray());
    // As large as the whole budget, so it would fit only into an empty list. The two files already
    // held make it too much, and it is refused while the photo after it in the same batch is still
    // taken.
    ASSERT_TRUE(QFile::resize(big, ReplyAttachments::kMaxBytes));
    files.importPhotos({write("a.png", png), big, write("c.bin", "no picture here")});
    ASSERT_TRUE(waitUntil([&] { return !files.busy() && files.files().size() == 4; }));
    EXPECT_EQ(files.files()[2].name, QStringLiteral("photo-3.png"));
    EXPECT_EQ(files.files()[2].type, QStringLiteral("image/png"));
    // A photo's type comes from its content and not from its name: "c.bin" holds plain text and
    // becomes a .txt file. Empty data counts as JPEG.
    EXPECT_EQ(files.files()[3].name, QStringLiteral("photo-4.txt"));
    EXPECT_EQ(refused.size(), 1);
    EXPECT_EQ(ReplyAttachments::photoType(QByteArray()), (QPair<QString, QString>{"jpg", "image/jpeg"}));

    // A file far over the budget is refused from its size alone; it is never read.
    const QString huge = dir.filePath("huge.iso");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 64 << 30 is 64 GiB, too much for an int, so the shift has to be done in 64 bits.
        // Resizing sets the length without writing the bytes, and the block closes the file before
        // it is imported.
        ASSERT_TRUE(f.resize(qint64(64) << 30));
    }
    files.importFiles({huge});
    ASSERT_TRUE(waitUntil([&] { return refused.size() == 2 && !files.busy(); }));
    EXPECT_EQ(files.files().size(), 4);
}

TEST(MessagesAddressTest, AddressesForEveryKindOfChat)
{
    const auto draft = [](std::optional<QString> handle, std::optional<bool> group,
                          std::optional<QList<QString>> members) {
        MissionDraft d;
        d.kind = QStringLiteral("text");
        d.handle = std::move(handle);
        d.group = group;
        d.members = std::move(members);
        return std::optional<MissionDraft>(d);
    };
    // Holds the characters that would break a query if left as they are: & and = would start or
    // split an item, # would begin a fragment, and + can be read as a space. All of them must
    // arrive percent-encoded, and é as its two UTF-8 bytes, %C3%A9.
    const QString odd = QStringLiteral("Fish & chips = 2+2? #yes, ok é");
    const struct
    {
        std::optional<MissionDraft> draft;
        QString message;
        const char* url;
        // True where no recipient can be named: a group with an empty or absent member list, a
        // draft without a handle, or no draft at all. The address is then a bare "sms:", and the
        // text has to travel by clipboard. A group's own handle, "chat42", is never used as a
        // recipient. Commas between members stay literal, while one inside a member becomes %2C.
        bool copy;
    } cases[] = {
        {draft(QStringLiteral("+15550100"), std::nullopt, std::nullopt), QStringLiteral("Hi"),
         "sms:+15550100&body=Hi", false},
        {draft(QStringLiteral("ann@icloud.com"), false, std::nullopt), odd,
         "sms:ann@icloud.com&body=Fish%20%26%20chips%20%3D%202%2B2%3F%20%23yes%2C%20ok%20%C3%A9", false},
        // A handle cannot add query items of its own.
        {draft(QStringLiteral("+1555&body=spam#x"), std::nullopt, std::nullopt), QStringLiteral("Hi"),
         "sms:+1555%26body%3Dspam%23x&body=Hi", false},
        {draft(QStringLiteral("chat42"), true, QList<QString>{"+15550100", "bo,b@x.com"}),
         QStringLiteral("Hi all"), "sms://open?addresses=+15550100,bo%2Cb@x.com&body=Hi%20all", false},
        {draft(QStringLiteral("chat42"), true, QList<QString>{}), odd, "sms:", true},
        {draft(QStringLiteral("chat42"), true, std::nullopt), odd, "sms:", true},
        {draft(std::nullopt, std::nullopt, std::nullopt), odd, "sms:", true},
        {std::nullopt, odd, "sms:", true},
    };
    for (const auto& c : cases) {
        const MessagesAddress address = MessagesAddress::of(c.draft, c.message);
        ASSERT_TRUE(address.url) << c.url;
        EXPECT_EQ(address.url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.url));
        EXPECT_EQ(address.copyFirst, c.copy) << c.url;
        // The text is kept in every case, also where it is already part of the address, so that a
        // caller can still copy it if opening fails.
        EXPECT_EQ(address.text, c.message);
    }
}

} // namespace
