#include "mission/mail/DraftSheet.h"

#include "../MissionFakes.h"
#include "../MissionFixtures.h"
#include "mission/MissionJobs.h"
#include "mission/MissionMail.h"
#include "mission/MissionStore.h"
#include "mission/mail/DraftSheetModel.h"
#include "mission/mail/MailSettings.h"
#include "mission/mail/MessagesAddress.h"
#include "mission/mail/MessagesHandOff.h"
#include "mission/mail/ReplyAttachments.h"
#include "mission/mail/ReplySettingsSection.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/FakeUrlOpener.h"
#include "support/ManualScheduler.h"
#include "support/ScriptedDialogFacade.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/ArtefactFolder.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The warning contains "<new>" so that a label treating it as markup would lose the word. The
// closing "Best,\nJo" is what the account and settings tests expect to see rewritten.
const QByteArray kMailDraft =
    R"({"kind":"email","account":"gmail","to":"ann@example.com","subject":"Re: Lunch",)"
    R"("body":"Hi Ann,\n\nFriday works.\n\nBest,\nJo","inReplyTo":"<m1@x>",)"
    R"("warning":"Ann wrote from a <new> address.","attachments":["menu.pdf"]})";

// The draft sheet over a fake Mac, drawn offscreen in both looks.
class DraftSheetTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // The stored theme is written first, and the watcher is then told to look again, so the
        // sheet is built in the look this run is for.
        KeyValueStore::standard().setValue(Theme::key(), QString::fromLatin1(GetParam()));
        ThemeWatcher::shared().recheck();
        MailSettings::setAddress(QStringLiteral("gmail"), QStringLiteral("jo@gmail.com"));
        MailSettings::setAddress(QStringLiteral("icloud"), QStringLiteral("jo@icloud.com"));
        MailSettings::setAddress(QStringLiteral("kestrow"), QStringLiteral("jo@kestrow.example"));
        MailSettings::setInitials(QStringLiteral("JD"));
        server.reply("GET", "/mission", FakeReply::ok(MissionFixtures::bytes(MissionFixtures::feed("main"))));
        HomeBase base;
        base.id = QStringLiteral("A");
        base.host = QStringLiteral("127.0.0.1");
        base.port = QString::number(server.port());
        // The same base is passed for all three arguments, so drafts and sends of either kind
        // reach this one server.
        store.start(base, base, base);
        UrlOpener::setShared(&opener);
    }
    void TearDown() override
    {
        store.stop();
        // The shared pointer refers to a member of this fixture. It has to be cleared before that
        // member goes, or a later opening would use a dead object.
        UrlOpener::setShared(nullptr);
    }
    // A test may call this more than once. The new sheet is fully built before the assignment
    // destroys the old one, so both exist for a moment, and widget pointers taken from the old
    // sheet are invalid afterwards. The first draft is usually still on its way when this returns.
    DraftSheet* open(const Mission::Chip& chip)
    {
        sheet = std::make_unique<DraftSheet>(new DraftSheetModel(chip, mail), store);
        sheet->resize(DraftSheet::kIdeal);
        themedWindow(sheet.get());
        sheet->show();
        flushEvents();
        return sheet.get();
    }
    // Saves the sheet as it looks now, with the theme in the name, such as draft-mail-dos.png, so
    // the two runs don't overwrite each other. Only the saving is checked; the picture isn't
    // compared with anything.
    void shoot(const QString& name)
    {
        flushEvents();
        const QString file =
            artefactFolder() + QStringLiteral("/draft-%1-%2.png").arg(name, QLatin1StringView(GetParam()));
        EXPECT_TRUE(sheet->grab().save(file)) << file.toStdString();
    }
    // Finds a widget by its object name, at any depth. Renaming an object in the sheet breaks
    // these lookups: the result is then null.
    template <typename T> T* child(const char* name) { return sheet->findChild<T*>(QLatin1StringView(name)); }

    // The order of these members matters, since they are destroyed in reverse. The jobs refer to
    // the store, the mail to both, and the sheet with its model to the mail and the store. The
    // sheet therefore comes after them and goes first, and the temporary home outlasts them all.
    TempHome home;
    ScopedManualScheduler clock;
    ScopedDeviceServices device;
    ScriptedDialogFacade dialogs;
    FakeUrlOpener opener;
    FakeHomeBase server;
    MissionStore store;
    MissionJobs jobs{store};
    MissionMail mail{store, jobs};
    std::unique_ptr<DraftSheet> sheet;
    const Mission::Chip mailChip{"respond", "brain-email-respond", "gm:1", true};
};

TEST_P(DraftSheetTest, AMailReplyFromDraftToSend)
{
    FakeHomeBase::Responder held;
    // The answer is held back so that the drafting state can be checked and drawn without racing
    // the server. Cancel has to work during that time, while Send must not.
    server.handle("POST", "/mission/draft", [&held](const FakeRequest&, FakeHomeBase::Responder respond) {
        held = std::move(respond);
    });
    open(mailChip);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Reply by email"));
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("Send"));
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    shoot(QStringLiteral("drafting"));
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    held(FakeReply::ok(kMailDraft));
    ASSERT_TRUE(waitUntil([this] { return !sheet->model().working(); }));
    flushEvents();
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
    EXPECT_EQ(sheet->toField()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(sheet->subjectField()->text(), QStringLiteral("Re: Lunch"));
    EXPECT_EQ(sheet->messageField()->toPlainText(), QStringLiteral("Hi Ann,\n\nFriday works.\n\nBest,\nJo"));
    EXPECT_EQ(sheet->fromPicker()->currentText(), QStringLiteral("jo@gmail.com"));
    EXPECT_EQ(child<QLabel>("Warning")->text(), QStringLiteral("Ann wrote from a <new> address."));
    // The format matters as much as the text: the warning comes from outside and must be shown
    // letter by letter, not read as markup.
    EXPECT_EQ(child<QLabel>("Warning")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>("OnThread")->text(), QStringLiteral("On the thread: menu.pdf"));
    EXPECT_EQ(child<QLabel>("Caption")->text(), QStringLiteral("Send goes out from jo@gmail.com."));
    shoot(QStringLiteral("mail"));

    // The domain mailbox: the closing loses the initials and the caption names the footer.
    sheet->fromPicker()->setCurrentIndex(2);
    Q_EMIT sheet->fromPicker()->activated(2);
    flushEvents();
    EXPECT_EQ(sheet->messageField()->toPlainText(), QStringLiteral("Hi Ann,\n\nFriday works.\n\nRegards,"));
    EXPECT_TRUE(child<QLabel>("Caption")->text().contains(QStringLiteral("Kestrow footer")));

    // Two files, through the file choice.
    QTemporaryDir dir;
    QStringList files;
    for (const char* name : {"agenda.txt", "a-rather-long-file-name-for-the-minutes-of-the-meeting.pdf"}) {
        QFile f(dir.filePath(QLatin1StringView(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
        files.append(f.fileName());
    }
    // The answer must be queued before the click, because the file choice is asked for while the
    // click is being handled. The files are then read in the background, hence the wait.
    dialogs.answerNextFiles(files);
    sheet->addFileButton()->click();
    ASSERT_TRUE(waitUntil([this] { return sheet->model().attachments().files().size() == 2; }));
    flushEvents();
    ASSERT_EQ(sheet->findChildren<QToolButton*>(QStringLiteral("RemoveFile")).size(), 2);
    // The accessible name carries the file's name, so the remove buttons can be told apart without
    // seeing the rows they stand in.
    EXPECT_EQ(sheet->findChildren<QToolButton*>(QStringLiteral("RemoveFile")).first()->accessibleName(),
              QStringLiteral("Remove agenda.txt"));
    EXPECT_EQ(dialogs.fileChoices().first().imagesOnly, false);
    shoot(QStringLiteral("mail-files"));

    // The edited reply is kept for the sheet's next opening until it is sent.
    EXPECT_TRUE(mail.unsentReply(mailChip));

    // Send asks first, with the file count, then closes the sheet.
    server.reply("POST", "/mission/send", FakeReply::ok("{}"));
    QSignalSpy closed(sheet.get(), &DraftSheet::closed);
    dialogs.answerNextAlert(QStringLiteral("Send"));
    sheet->sendButton()->click();
    EXPECT_EQ(dialogs.alerts().last().title, QStringLiteral("Send to ann@example.com with 2 files?"));
    // Checked right after the click, before the server has answered: the button is disabled while
    // the send is under way, so a second click can't post the reply twice.
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&closed] { return closed.count() == 1; }));
    EXPECT_EQ(store.notice(), QStringLiteral("Sent to ann@example.com."));
    EXPECT_FALSE(mail.unsentReply(mailChip));
}

TEST_P(DraftSheetTest, WithNoAddressSetTheSenderIsTheAccountsName)
{
    // The default: no sending address stored at all.
    KeyValueStore::standard().remove(MailSettings::accountsKey());
    struct Case
    {
        const char* account;
        QString picked;
        QString caption;
    };
    // The account "personal" isn't an entry of its own in the picker: it is shown as Gmail, in the
    // picker and in the caption alike. Each round opens a fresh sheet for the same chip and gets
    // that round's draft, which shows that an unedited sheet leaves nothing behind for the next
    // one.
    for (const Case& c : QList<Case>{
             {"gmail", "Gmail", "Send goes out from Gmail."},
             {"personal", "Gmail", "Send goes out from Gmail."},
             {"icloud", "iCloud", "Send goes out from iCloud."},
             {"kestrow", "Kestrow",
              "Send goes out from Kestrow with your Kestrow footer. Separate addresses with commas."},
         }) {
        server.reply(
            "POST", "/mission/draft",
            FakeReply::ok(QByteArray(R"({"kind":"email","account":")") + c.account +
                          R"(","to":"ann@example.com","subject":"Re: Lunch","body":"Hi Ann,\n\nBest,\nJo",)"
                          R"("inReplyTo":"<m1@x>"})"));
        open(mailChip);
        ASSERT_TRUE(waitUntil([this] { return !sheet->model().working(); }));
        flushEvents();
        EXPECT_EQ(sheet->fromPicker()->currentText(), c.picked) << c.account;
        EXPECT_EQ(child<QLabel>("Caption")->text(), c.caption) << c.account;
    }
    shoot(QStringLiteral("no-address"));

    // Choosing the entry that shows for the base's own account name leaves the reply as written.
    server.reply(
        "POST", "/mission/draft",
        FakeReply::ok(R"({"kind":"email","account":"personal","to":"ann@example.com",)"
                      R"("subject":"Re: Lunch","body":"Hi Ann,\n\nBest,\nJo","inReplyTo":"<m1@x>"})"));
    open(mailChip);
    ASSERT_TRUE(waitUntil([this] { return !sheet->model().working(); }));
    flushEvents();
    // The picker shows Gmail while the model holds "personal". Picking the entry already shown
    // must count as no change. Taken as a switch to another account, it would replace the closing
    // "Best,\nJo", as the choices in the other tests do.
    Q_EMIT sheet->fromPicker()->activated(sheet->fromPicker()->currentIndex());
    flushEvents();
    EXPECT_EQ(sheet->messageField()->toPlainText(), QStringLiteral("Hi Ann,\n\nBest,\nJo"));
    EXPECT_EQ(sheet->model().from(), QStringLiteral("personal"));
}

TEST_P(DraftSheetTest, ATextReplyGoesToMessagesOrTheClipboard)
{
    // The draft has both a To and a handle, and they differ: "Ann" is only a name, so the handle
    // is what the sheet shows and what Messages gets.
    server.reply("POST", "/mission/draft",
                 FakeReply::ok(
                     R"({"kind":"text","account":"gmail","to":"Ann","subject":"","body":"On my way & 5 min",)"
                     R"("inReplyTo":"","handle":"+15550100"})"));
    open(Mission::Chip{"reply", "brain-imessage-reply", "im:1", false});
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Reply by text"));
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("Messages"));
    ASSERT_TRUE(waitUntil([this] { return !sheet->model().working(); }));
    flushEvents();
    // A text has no sender to choose, so the picker isn't created at all, and fromPicker() returns
    // null for such a sheet.
    EXPECT_FALSE(sheet->fromPicker());
    EXPECT_EQ(child<QLabel>("TextTo")->text(), QStringLiteral("+15550100"));
    EXPECT_EQ(child<QLabel>("Caption")->text(),
              QStringLiteral("Messages opens with this filled in; you click send there."));
    shoot(QStringLiteral("text"));
    QSignalSpy closed(sheet.get(), &DraftSheet::closed);
    sheet->sendButton()->click();
    // No wait is needed here: handing over to Messages and closing both happen within the click,
    // unlike a mail, which closes only after the Mac's answer.
    EXPECT_EQ(closed.count(), 1);
    ASSERT_EQ(opener.opened().size(), 1);
    EXPECT_EQ(opener.opened().first().toString(QUrl::FullyEncoded),
              QStringLiteral("sms:+15550100&body=On%20my%20way%20%26%205%20min"));
    // Nothing goes to the Mac for a text.
    EXPECT_TRUE(server.requests("/mission/send").isEmpty());
}

TEST_P(DraftSheetTest, HandOffFallsBackToTheClipboard)
{
    // Neither a handle nor members are set, so no recipient can be addressed. The text goes to the
    // clipboard, and Messages is opened with a bare "sms:".
    MissionDraft group;
    group.group = true;
    // A group without members: copied first, then Messages.
    MessagesHandOff::hand(MessagesAddress::of(group, QStringLiteral("See you all")), store);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("See you all"));
    EXPECT_EQ(store.notice(), QStringLiteral("Draft copied. Paste it in the group chat."));
    EXPECT_EQ(opener.opened(), QList<QUrl>{QUrl(QStringLiteral("sms:"))});

    // Nothing opens Messages here: the reply still lands on the clipboard.
    opener.setOpenSucceeds(false);
    MissionDraft one;
    one.handle = QStringLiteral("ann@icloud.com");
    // Clearing the clipboard makes sure the text found below comes from this second hand-off. This
    // draft does have a recipient, so nothing is copied beforehand; the copy is made only because
    // opening failed. The attempt itself is still recorded, hence two opened addresses.
    QGuiApplication::clipboard()->clear();
    MessagesHandOff::hand(MessagesAddress::of(one, QStringLiteral("Edited reply")), store);
    EXPECT_EQ(opener.opened().size(), 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Edited reply"));
    EXPECT_EQ(store.notice(), QStringLiteral("Couldn't open Messages. Draft copied."));
}

TEST_P(DraftSheetTest, AFailedFirstFetchLeavesCancel)
{
    server.reply("POST", "/mission/draft",
                 FakeReply::withStatus(502, R"({"error":"Claude is not signed in."})"));
    open(mailChip);
    ASSERT_TRUE(waitUntil([this] { return !sheet->model().working(); }));
    flushEvents();
    EXPECT_FALSE(child<QLabel>("Failure")->isHidden());
    EXPECT_EQ(child<QLabel>("Failure")->text(), QStringLiteral("Claude is not signed in."));
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    // isHidden() is true only for a widget hidden itself, while isVisible() is also false when a
    // parent is hidden. Accepting either leaves the sheet free to hide the field alone or the
    // whole form around it.
    EXPECT_TRUE(sheet->messageField()->isHidden() || !sheet->messageField()->isVisible());
    shoot(QStringLiteral("failed"));
    QSignalSpy closed(sheet.get(), &DraftSheet::closed);
    sheet->cancelButton()->click();
    EXPECT_EQ(closed.count(), 1);
}

TEST_P(DraftSheetTest, TheSettingsSectionKeepsTheAddressesAndInitialsForTheNextSheet)
{
    ReplySettingsSection settings;
    themedWindow(&settings);
    settings.show();
    ASSERT_TRUE(settings.addressField(QStringLiteral("icloud")));
    EXPECT_EQ(settings.addressField(QStringLiteral("icloud"))->text(), QStringLiteral("jo@icloud.com"));
    EXPECT_EQ(settings.initialsField()->text(), QStringLiteral("JD"));
    settings.addressField(QStringLiteral("icloud"))->setText(QStringLiteral("  jo.d@icloud.com "));
    // setText() doesn't emit editingFinished(), and the section stores a value only on that
    // signal, so the test sends it by hand. The spaces around the address are removed before it is
    // stored, while the dots in the initials stay.
    Q_EMIT settings.addressField(QStringLiteral("icloud"))->editingFinished();
    settings.initialsField()->setText(QStringLiteral("J.D."));
    Q_EMIT settings.initialsField()->editingFinished();
    EXPECT_EQ(MailSettings::address(QStringLiteral("icloud")), QStringLiteral("jo.d@icloud.com"));
    EXPECT_EQ(MailSettings::initials(), QStringLiteral("J.D."));

    server.reply("POST", "/mission/draft", FakeReply::ok(kMailDraft));
    open(mailChip);
    ASSERT_TRUE(waitUntil([this] { return !sheet->model().working(); }));
    flushEvents();
    // The second entry is the icloud account. It shows the address just stored because the sheet
    // was opened after the change, and choosing it writes a closing with the new initials:
    // "Best,\nJo" becomes "Regards,\nJ.D.".
    EXPECT_EQ(sheet->fromPicker()->itemText(1), QStringLiteral("jo.d@icloud.com"));
    sheet->fromPicker()->setCurrentIndex(1);
    Q_EMIT sheet->fromPicker()->activated(1);
    EXPECT_TRUE(sheet->messageField()->toPlainText().endsWith(QStringLiteral("Regards,\nJ.D.")));
}

// Each value reaches SetUp through GetParam() and is stored as the theme. It also ends up in the
// picture names, so a new theme added here brings its own set of pictures.
INSTANTIATE_TEST_SUITE_P(Themes, DraftSheetTest, ::testing::Values("dos", "pro"));

} // namespace
