/*
 * Runs the mail requests of a started store against three fake home bases and checks which base
 * gets each request, what it carries and what the caller receives when the base fails. With a as
 * the main base, b for mail and c for texts, a test scripts a reply on one server, makes the call
 * through result() and then reads that server's request log. Logs, cached photos and hidden keys
 * carry over from step to step inside a test, so the order of the steps matters. The clock is
 * manual, which means a retry runs only once the test advances it. ScanDocumentTest stands apart:
 * it uses no fixture and runs its checks in a second process.
 */
#include "MissionStoreFixture.h"

#include "mission/ScanDocument.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <future>
#include <vector>

using namespace std::chrono_literals;
using namespace MissionFixtures;

namespace {

// A one-page PDF, as small as a reader accepts.
const QByteArray kPdf = "%PDF-1.1\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                        "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                        "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>> endobj\n"
                        "trailer <</Root 1 0 R>>\n%%EOF\n";

// Encodes a plain red image as PNG in memory; the buffer writes straight into out. The default of
// 4 x 3 pixels lies below every size the tests ask for, so such a photo comes back unscaled.
QByteArray mailPng(QSize size = QSize(4, 3))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// The store started on all three home bases, as the mail requests find it.
class MissionMailTest : public MissionStoreFixture
{
protected:
    // An assertion that fails inside startThree() is fatal, and GoogleTest then skips the test
    // body. The tests may therefore read store->mission() and its first mail without checking for
    // them.
    void SetUp() override { startThree(); }
};

} // namespace

TEST_F(MissionMailTest, ThreadsOpenOnTheMacOfTheirKind)
{
    // The two bases answer differently on purpose: "hi" can only have come from c and the 404 text
    // only from b, so the outcome itself shows which base was asked.
    c.reply("POST", "/mission/read", FakeReply::ok(R"({"kind":"text","messages":[],"body":"hi"})"));
    b.reply("POST", "/mission/read", FakeReply::withStatus(404, R"({"error":"Gone from the inbox."})"));
    using Thread = MissionMail::Outcome<MissionThread>;
    const Thread text = result<Thread>([&](auto done) { mail->readThread("im:1", "text", done); });
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value->body, QStringLiteral("hi"));
    EXPECT_EQ(bodyOf(c.requests("/mission/read").first()), (QJsonObject{{"ref", "im:1"}, {"kind", "text"}}));
    // Any other kind, "Text" too, is mail.
    const Thread mailThread = result<Thread>([&](auto done) { mail->readThread("gm:1", "Text", done); });
    EXPECT_EQ(mailThread.error.text, QStringLiteral("Gone from the inbox."));
    // This reply brings no error text of its own, so the caller gets the fixed sentence instead of
    // the base's words.
    b.reply("POST", "/mission/read", FakeReply::withStatus(204));
    EXPECT_EQ(result<Thread>([&](auto done) { mail->readThread("gm:1", "email", done); }).error.text,
              QStringLiteral("The home base could not open it."));
    // A 200 is not enough: without messages and body the reply does not decode as a thread, and
    // the outcome is a failure.
    b.reply("POST", "/mission/read", FakeReply::ok(R"({"kind":"email"})"));
    EXPECT_FALSE(result<Thread>([&](auto done) { mail->readThread("gm:1", "email", done); }).ok());

    // Starting again with no bases leaves the request nowhere to go. The store's error is cleared
    // first, so the last check proves that the refused read reports through its outcome alone and
    // leaves the store's error unset.
    store->start(std::nullopt, std::nullopt, std::nullopt);
    store->setError(std::nullopt);
    EXPECT_EQ(result<Thread>([&](auto done) { mail->readThread("gm:1", "email", done); }).error.text,
              QStringLiteral("Set the home base's address in Settings first."));
    EXPECT_FALSE(store->error());
}

TEST_F(MissionMailTest, TheSentListTriesTwiceAndKeepsWhatItHad)
{
    int tries = 0;
    // The first request fails with 502 and each later one gets a list of one row, so the load
    // succeeds only if it asks again.
    b.handle("GET", "/mission/sent", [&tries](const FakeRequest&, FakeHomeBase::Responder respond) {
        respond(++tries == 1 ? FakeReply::withStatus(502)
                             : FakeReply::ok(bytes(QJsonObject{{"rows", QJsonArray{row("s1", QJsonArray())}},
                                                               {"note", "Last 50"}})));
    });
    bool done = false;
    mail->loadSent(false, [&done] { done = true; });
    // The flag is up as soon as loadSent() returns, before any reply has been handled.
    EXPECT_TRUE(mail->loadingSent());
    // A second call while one runs does nothing.
    mail->loadSent(true);
    // The second try waits 1.5 s after the first failed.
    ASSERT_TRUE(waitUntil([this] { return clock->msUntilNext() == 1500; }));
    EXPECT_FALSE(done);
    clock->advance(1500ms);
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    // One failure and one success. A third request would mean that the call made during the load
    // had gone out too.
    EXPECT_EQ(tries, 2);
    EXPECT_FALSE(mail->loadingSent());
    EXPECT_FALSE(mail->sentFailed());
    EXPECT_EQ(mail->sent()->first().id, QStringLiteral("s1"));
    EXPECT_EQ(mail->sentNote(), QStringLiteral("Last 50"));
    // The target has no fresh=1, so the first request belongs to loadSent(false) and not to the
    // ignored loadSent(true).
    EXPECT_EQ(b.requests("/mission/sent").first().target, QByteArray("/mission/sent"));

    // Failing twice while a list shows: the list stays, with the failure note.
    b.reply("GET", "/mission/sent", FakeReply::withStatus(500));
    done = false;
    mail->loadSent(true, [&done] { done = true; });
    ASSERT_TRUE(waitUntil([this] { return clock->msUntilNext() == 1500; }));
    clock->advance(1500ms);
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    // The last request in the log is the retry, so fresh=1 is kept on the second try as well.
    EXPECT_EQ(b.requests("/mission/sent").last().target, QByteArray("/mission/sent?fresh=1"));
    EXPECT_EQ(mail->sent()->size(), 1);
    // sentFailed() stays false because the old row is still there to show; only the note tells of
    // the failure.
    EXPECT_FALSE(mail->sentFailed());
    EXPECT_EQ(mail->sentNote(),
              QStringLiteral("Could not reach the home base for sent mail. Press F5 to try again."));
}

TEST_F(MissionMailTest, PhotosAreCachedBySize)
{
    c.reply("GET", "/mission/photo", FakeReply::ok(mailPng(), "image/png"));
    using Image = std::optional<QImage>;
    const Image thumb = result<Image>([&](auto done) { mail->photo(7, 120, done); });
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(4, 3));
    EXPECT_EQ(c.requests("/mission/photo").first().target, QByteArray("/mission/photo?id=7&px=120"));
    // The same id at the same size is answered from the cache, so the log stays at one request. At
    // 1600 the same id is a separate entry and costs a second one.
    result<Image>([&](auto done) { mail->photo(7, 120, done); });
    EXPECT_EQ(c.requests("/mission/photo").size(), 1);
    result<Image>([&](auto done) { mail->photo(7, 1600, done); });
    EXPECT_EQ(c.requests("/mission/photo").size(), 2);

    c.reply("GET", "/mission/photo", FakeReply::ok("not an image", "image/png"));
    // result() wraps the answer in an outer optional, so an empty image counts as an answer and
    // not as a time-out. Bytes that do not decode are not remembered: both calls for photo 8 reach
    // the base, which takes the log from 2 to 4.
    EXPECT_FALSE(result<Image>([&](auto done) { mail->photo(8, 120, done); }));
    result<Image>([&](auto done) { mail->photo(8, 120, done); });
    EXPECT_EQ(c.requests("/mission/photo").size(), 4);
}

TEST_F(MissionMailTest, PhotosComeAtTheSizeAskedAndTheCacheKeepsToABudget)
{
    // What a phone camera sends: far more pixels than a tile shows.
    c.reply("GET", "/mission/photo", FakeReply::ok(mailPng(QSize(1600, 1200)), "image/png"));
    using Image = std::optional<QImage>;
    struct Case
    {
        int px;
        QSize size;
    };
    // The longer side is brought down to px and the other follows: 1600 x 1200 at 120 is scaled by
    // 120/1600, giving 120 x 90. At 4000 the image keeps its own size, as photos are never
    // enlarged here.
    for (const Case& k : QList<Case>{{120, QSize(120, 90)},
                                     {800, QSize(800, 600)},
                                     {1600, QSize(1600, 1200)},
                                     {4000, QSize(1600, 1200)}}) {
        // Adding px to the id makes each case a different photo, so no case can be served from an
        // earlier one's cache entry.
        const Image got = result<Image>([&](auto done) { mail->photo(1000 + k.px, k.px, done); });
        ASSERT_TRUE(got) << k.px;
        EXPECT_EQ(got->size(), k.size) << k.px;
    }
    // A tall one is bounded by its height.
    c.reply("GET", "/mission/photo", FakeReply::ok(mailPng(QSize(300, 1200)), "image/png"));
    // 300 x 1200 at 240 is scaled by 240/1200, which makes the width 60.
    const Image tall = result<Image>([&](auto done) { mail->photo(1001, 240, done); });
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->size(), QSize(60, 240));

    // Twelve full-size photos: the first ones make room and are fetched again; the last one stays.
    c.reply("GET", "/mission/photo", FakeReply::ok(mailPng(QSize(1600, 1200)), "image/png"));
    // At 4 bytes a pixel each photo takes about 7.7 MB, so the twelve come to some 92 MB, more
    // than the cache is expected to keep.
    for (qint64 id = 2000; id < 2012; ++id)
        result<Image>([&](auto done) { mail->photo(id, 1600, done); });
    qsizetype asked = c.requests("/mission/photo").size();
    // The hit is checked before the miss, because fetching photo 2000 again changes what the cache
    // holds.
    result<Image>([&](auto done) { mail->photo(2011, 1600, done); });
    EXPECT_EQ(c.requests("/mission/photo").size(), asked) << "the latest photo stays";
    result<Image>([&](auto done) { mail->photo(2000, 1600, done); });
    EXPECT_EQ(c.requests("/mission/photo").size(), asked + 1) << "the oldest made room";

    // Small ones: still no more than 150 kept.
    c.reply("GET", "/mission/photo", FakeReply::ok(mailPng(), "image/png"));
    // Ids 3000 to 3150 are 151 photos, one over the limit. At 4 x 3 pixels they weigh next to
    // nothing, so it is their number that pushes out 3000.
    for (qint64 id = 3000; id < 3151; ++id)
        result<Image>([&](auto done) { mail->photo(id, 120, done); });
    asked = c.requests("/mission/photo").size();
    result<Image>([&](auto done) { mail->photo(3150, 120, done); });
    EXPECT_EQ(c.requests("/mission/photo").size(), asked);
    result<Image>([&](auto done) { mail->photo(3000, 120, done); });
    EXPECT_EQ(c.requests("/mission/photo").size(), asked + 1);
}

TEST_F(MissionMailTest, ScansMustBePdfDocumentsWithPages)
{
    using Scan = MissionMail::Outcome<QByteArray>;
    a.reply("GET", "/mission/scan", FakeReply::ok(kPdf, "application/pdf"));
    const Scan scan = result<Scan>([&](auto done) { mail->scan("0 Ingest/my scan #2.pdf", done); });
    ASSERT_TRUE(scan.ok()) << scan.error.text.toStdString();
    // The path must be escaped as a query value: a bare # would start the URL's fragment and cut
    // the name off at "my scan ".
    EXPECT_EQ(a.requests("/mission/scan").first().target,
              QByteArray("/mission/scan?path=0%20Ingest%2Fmy%20scan%20%232.pdf"));
    // Both replies have status 200, yet neither body is a PDF, so the caller gets the fixed error
    // and not the bytes.
    for (const QByteArray& body : {QByteArray("<html>no</html>"), QByteArray()}) {
        a.reply("GET", "/mission/scan", FakeReply::ok(body, "text/html"));
        EXPECT_EQ(result<Scan>([&](auto done) { mail->scan("x.pdf", done); }).error.text,
                  QStringLiteral("Could not open that scan."));
    }
    a.reply("GET", "/mission/scan", FakeReply::withStatus(404, R"({"error":"No such scan."})"));
    EXPECT_EQ(result<Scan>([&](auto done) { mail->scan("x.pdf", done); }).error.text,
              QStringLiteral("No such scan."));
    // Only the main base keeps scans.
    EXPECT_TRUE(b.requests("/mission/scan").isEmpty());
}

TEST(ScanDocumentTest, QtPdfLoadsWithTheFirstScanOnAnyThread)
{
    // Whether the module loads with the first scan shows only in a process that has not loaded it
    // yet, whichever tests ran before in this one: the checks run in a fresh run of this program.
    const QByteArray fresh = "DUNMERE_TEST_FRESH_PROCESS";
    // The first run starts this same test in a child and returns. The variable sends the child
    // past this block, which also keeps it from starting a child of its own.
    if (!qEnvironmentVariableIsSet(fresh.constData())) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(fresh), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // Forwarded output lets the child's failed expectations show up in the parent's log.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString self = QStringLiteral("ScanDocumentTest.QtPdfLoadsWithTheFirstScanOnAnyThread");
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + self});
        ASSERT_TRUE(child.waitForFinished(120'000)) << child.errorString().toStdString();
        // The exit code means something only after a normal exit. GoogleTest returns non-zero when
        // a test fails, so 0 carries the child's success back.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        return;
    }
    // Linux lists the libraries mapped into a process in this file. If it could not be opened the
    // answer would be false, which the later EXPECT_TRUE would catch.
    const auto pdfMapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("dunmere_pdf");
    };
    // Nothing here links QtPdf, and this process ran nothing else.
    EXPECT_FALSE(pdfMapped());
    // The store checks its first scan on a worker thread; several at once load the module once.
    std::vector<std::future<bool>> checks;
    for (int i = 0; i < 4; ++i)
        checks.push_back(std::async(std::launch::async, [] { return ScanDocument::hasPages(kPdf); }));
    for (std::future<bool>& check : checks)
        EXPECT_TRUE(check.get());
    EXPECT_TRUE(pdfMapped());

    const std::unique_ptr<ScanDocument> scan = ScanDocument::open(kPdf);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->pageCount(), 1);
    EXPECT_NE(scan->pdf(), nullptr);
    // The last sample has a proper PDF header but breaks off inside the first object, so a good
    // header alone does not make a document.
    for (const QByteArray& notADocument : {QByteArray(), QByteArray("<html>no</html>"), kPdf.left(40)})
        EXPECT_FALSE(ScanDocument::open(notADocument)) << notADocument.toStdString();
}

TEST_F(MissionMailTest, DraftsAndSendingGoToTheRightMac)
{
    const QByteArray draftReply =
        R"({"kind":"email","account":"gmail","to":"ann@example.com","subject":"Re: hi","body":"Thanks","inReplyTo":"<m@x>"})";
    b.reply("POST", "/mission/draft", FakeReply::ok(draftReply));
    using Draft = MissionMail::Outcome<MissionDraft>;
    const Mission::Chip respond = store->mission()->email.first().buttons.last();
    const Draft draft = result<Draft>([&](auto done) { mail->draft(respond, "", "", done); });
    ASSERT_TRUE(draft.ok());
    // An empty guide is still sent, while an empty sender leaves "from" out of the body; the text
    // draft below shows both filled in.
    EXPECT_EQ(bodyOf(b.requests("/mission/draft").first()),
              (QJsonObject{{"ref", "gm:mail"}, {"kind", "email"}, {"guide", ""}}));
    // Only "brain-imessage-reply" drafts a text.
    c.reply("POST", "/mission/draft", FakeReply::withStatus(500));
    const Draft text = result<Draft>([&](auto done) {
        mail->draft(Mission::Chip{"reply", "brain-imessage-reply", "im:1", false}, "shorter", "personal",
                    done);
    });
    EXPECT_EQ(text.error.text, QStringLiteral("The home base could not draft that."));
    EXPECT_EQ(bodyOf(c.requests("/mission/draft").first()),
              (QJsonObject{{"ref", "im:1"}, {"kind", "text"}, {"guide", "shorter"}, {"from", "personal"}}));

    b.reply("POST", "/mission/send", FakeReply::ok("{}"));
    using Failure = std::optional<MissionMail::DraftError>;
    // An empty optional means the mail went out. The draft supplies inReplyTo, and the refs it
    // lacks go out as an empty array. Success also hides the key gm:mail and sets the notice.
    const Failure sent = result<Failure>([&](auto done) {
        mail->sendMail(*draft.value, "gmail", "ann@example.com", "Re: hi", "Thanks", "gm:mail", {}, done);
    });
    EXPECT_FALSE(sent);
    EXPECT_EQ(bodyOf(b.requests("/mission/send").first()), (QJsonObject{{"account", "gmail"},
                                                                        {"to", "ann@example.com"},
                                                                        {"subject", "Re: hi"},
                                                                        {"body", "Thanks"},
                                                                        {"inReplyTo", "<m@x>"},
                                                                        {"refs", QJsonArray()},
                                                                        {"files", QJsonArray()}}));
    EXPECT_TRUE(jobs->hiddenKeys().contains(QStringLiteral("gm:mail")));
    EXPECT_EQ(store->notice(), QStringLiteral("Sent to ann@example.com."));

    MissionMail::ReplyFile file;
    file.name = QStringLiteral("a.txt");
    file.type = QStringLiteral("text/plain");
    file.data = "hello";
    // A reply with a 2xx status can still be a refusal, and its error text reaches the caller.
    b.reply("POST", "/mission/send", FakeReply::withStatus(201, R"({"error":"Quota reached."})"));
    // Clears the notice of the mail sent above; otherwise the check that a refused send sets none
    // would find the old one.
    store->setNotice(std::nullopt);
    const Failure refused = result<Failure>([&](auto done) {
        mail->sendMail(*draft.value, "gmail", "bob@example.com", "s", "b", "gm:other", {file}, done);
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, QStringLiteral("Quota reached."));
    EXPECT_FALSE(jobs->hiddenKeys().contains(QStringLiteral("gm:other")));
    EXPECT_FALSE(store->notice());
    // File contents travel as base64 inside the JSON: "hello" becomes "aGVsbG8=".
    EXPECT_EQ(bodyOf(b.requests("/mission/send").last()).value("files").toArray().first().toObject(),
              (QJsonObject{{"name", "a.txt"}, {"type", "text/plain"}, {"data", "aGVsbG8="}}));
}
