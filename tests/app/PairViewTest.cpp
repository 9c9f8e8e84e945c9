/*
 * Tests the pairing view model and its window against a built-in home base whose relay identity
 * comes from a settings file the tests rewrite. Data runs from that file into the model, then on
 * to the link, the code image, the texts and the clipboard. A rewritten file takes effect when a
 * model is constructed or when the status emits changed, so the tests write first and then do one
 * of the two. The fakes are process-wide: they are installed before the status object exists and
 * removed after it is gone.
 */
#include "app/PairViewModel.h"

#include "app/HomeBaseStatus.h"
#include "app/PairView.h"
#include "app/PairWindow.h"
#include "core/LocalHomeBase.h"
#include "platform/HostInfo.h"
#include "platform/KeyValueStore.h"
#include "platform/QrCode.h"
#include "support/FakeProcessLauncher.h"
#include "support/FakeServiceManager.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Truncating makes each write replace the whole earlier content, so no key survives from a
// previous call. The file is closed when `f` goes out of scope, so callers can read it straight
// after. A failed assertion leaves only this helper, not the calling test.
void pairWriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// These two constants belong together. The link keeps only the host of RELAY_URL, without scheme
// or `/x`, takes id and token as they are, and gets its name from the machine-info file written in
// SetUp(), with the space as %20 and the apostrophe unescaped.
const QByteArray kRelayEnv = "RELAY_URL=https://relay.example/x\nRELAY_ID=abc\nTOKEN=t0k\n";
const QString kLink =
    QStringLiteral("tarnvales://pair?name=Ada's%20Desk&relay=relay.example&id=abc&token=t0k");

// A status object of the built-in home base in a temporary home; the relay identity is whatever
// the test writes into the server's settings file.
class PairViewTest : public ::testing::Test
{
protected:
    // The status object comes last, so whatever it looks up while being built already finds the
    // fakes and the temporary host name.
    void SetUp() override
    {
        ProcessLauncher::setShared(&m_launcher);
        ServiceManager::setShared(&m_services);
        pairWriteFile(m_home.path() + QStringLiteral("/machine-info"), "PRETTY_HOSTNAME=\"Ada's Desk\"\n");
        HostInfo::setMachineInfoPathForTesting(m_home.path() + QStringLiteral("/machine-info"));
        m_status = std::make_unique<HomeBaseStatus>();
    }
    // The reverse of SetUp(): the status goes while the fakes are still installed. The shared
    // pointers must then be cleared, because the fakes are members of this fixture and die with
    // it.
    void TearDown() override
    {
        m_status.reset();
        HostInfo::setMachineInfoPathForTesting({});
        ProcessLauncher::setShared(nullptr);
        ServiceManager::setShared(nullptr);
    }

    static void writeEnv(const QByteArray& text) { pairWriteFile(LocalHomeBase::builtInEnvPath(), text); }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    static void setTheme(const char* mode)
    {
        KeyValueStore::standard().setValue(QStringLiteral("themeMode"), QString::fromLatin1(mode));
        QCoreApplication::processEvents();
    }

    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeProcessLauncher m_launcher;
    FakeServiceManager m_services;
    std::unique_ptr<HomeBaseStatus> m_status;
};

// Every module of code is a 10 × 10 square of one colour at its place inside the 4-module margin.
void expectCodeDrawn(const QImage& image, const QrCode& code)
{
    // The 8 is the margin of 4 modules on both sides. A 21-module code gives (21 + 8) * 10 = 290
    // pixels, with module (0, 0) covering pixels 40 to 49.
    const int side = (code.size() + 8) * 10;
    ASSERT_EQ(image.size(), QSize(side, side));
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            const QRgb expected = code.module(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            const int px = (x + 4) * 10;
            const int py = (y + 4) * 10;
            // The four corners are enough to catch a square that is shifted or wrongly scaled. The
            // mask drops alpha, so only the colour counts.
            for (const QPoint corner :
                 {QPoint(px, py), QPoint(px + 9, py), QPoint(px, py + 9), QPoint(px + 9, py + 9)})
                ASSERT_EQ(image.pixel(corner) & 0xffffff, expected & 0xffffff) << x << "," << y;
        }
    }
    for (int i = 0; i < side; ++i) {
        ASSERT_EQ(image.pixel(i, 0) & 0xffffff, 0xffffffu) << "light margin";
        ASSERT_EQ(image.pixel(0, i) & 0xffffff, 0xffffffu) << "light margin";
    }
}

} // namespace

TEST_F(PairViewTest, NoRelayIdentityShowsOnlyTheExplanation)
{
    // The empty entry stands for a settings file that was never written, so it has to come first:
    // later rounds leave a file behind. The other two each lack one half of the identity, the id
    // or the URL.
    for (const QByteArray& env : {QByteArray(), QByteArray("RELAY_URL=https://relay.example\nTOKEN=t\n"),
                                  QByteArray("RELAY_ID=abc\n")}) {
        if (!env.isEmpty())
            writeEnv(env);
        PairViewModel model(*m_status);
        EXPECT_EQ(model.state(), PairViewModel::State::noLink) << env.constData();
        EXPECT_FALSE(model.link());
        EXPECT_TRUE(model.qrImage().isNull());
        EXPECT_EQ(PairViewModel::noLinkText(),
                  QStringLiteral("No relay identity yet. Run bin/relay-setup in ~/FarcallMac, then restart "
                                 "the home base."));
    }
}

TEST_F(PairViewTest, ALinkShowsItsCodeAndTheTexts)
{
    writeEnv(kRelayEnv);
    PairViewModel model(*m_status);
    ASSERT_EQ(model.state(), PairViewModel::State::code);
    ASSERT_TRUE(model.link());
    EXPECT_EQ(model.link()->toString(QUrl::FullyEncoded), kLink);

    // The expected code is made from the expected link with the same encoder, so this checks the
    // payload and the drawing, not the encoding itself.
    const std::optional<QrCode> code = QrCode::encode(kLink.toUtf8());
    ASSERT_TRUE(code);
    expectCodeDrawn(model.qrImage(), *code);

    EXPECT_EQ(PairViewModel::instructionText(),
              QStringLiteral("On the phone: Quorrel → Settings → Home bases → Scan a pairing code."));
    EXPECT_EQ(PairViewModel::warningText(),
              QStringLiteral("The code holds this machine's token. Show it only to your own phone."));
    EXPECT_EQ(model.copyButtonTitle(), QStringLiteral("Copy the link instead"));
    EXPECT_FALSE(model.copied());
}

TEST_F(PairViewTest, QrImageOfAnyTextOrNothing)
{
    const std::optional<QImage> small = PairViewModel::qrImage(QStringLiteral("hello"));
    ASSERT_TRUE(small);
    expectCodeDrawn(*small, *QrCode::encode("hello"));
    // Non-ASCII text is encoded as its UTF-8 bytes.
    const QString accented = QStringLiteral("tarnvales://pair?name=Zoë");
    expectCodeDrawn(*PairViewModel::qrImage(accented), *QrCode::encode(accented.toUtf8()));

    // An empty text gives no image. 5000 lower-case letters need byte mode, where the largest QR
    // code holds 2953 bytes.
    EXPECT_FALSE(PairViewModel::qrImage(QString()));
    EXPECT_FALSE(PairViewModel::qrImage(QString(5000, u'x'))) << "longer than any code holds";
}

TEST_F(PairViewTest, CopyPutsExactlyTheLinkOnTheClipboardAndStaysCopied)
{
    writeEnv(kRelayEnv);
    PairViewModel model(*m_status);
    QSignalSpy changed(&model, &PairViewModel::changed);

    model.copyCurrentLink();
    EXPECT_EQ(clipboardText(), kLink);
    EXPECT_TRUE(model.copied());
    EXPECT_EQ(model.copyButtonTitle(), QStringLiteral("Copied"));
    EXPECT_EQ(changed.count(), 1);
    // The token must not land in a clipboard manager's history.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // KDE's clipboard history skips entries that carry this hint with the value "secret".
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));

    // Other text goes in between, since otherwise the link left by the first copy would satisfy
    // the next check.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    model.copyCurrentLink();
    EXPECT_EQ(clipboardText(), kLink) << "pressing again copies again";
    EXPECT_EQ(model.copyButtonTitle(), QStringLiteral("Copied"));
}

TEST_F(PairViewTest, TheLinkIsReadAgainWhenTheStatusPublishes)
{
    PairViewModel model(*m_status);
    ASSERT_EQ(model.state(), PairViewModel::State::noLink);
    QSignalSpy changed(&model, &PairViewModel::changed);

    writeEnv(kRelayEnv);
    EXPECT_EQ(model.state(), PairViewModel::State::noLink) << "not before the next draw";
    // No events are processed after this, so the model has to read the file again within the
    // signal itself.
    Q_EMIT m_status->changed();
    EXPECT_EQ(model.state(), PairViewModel::State::code);
    EXPECT_EQ(changed.count(), 1);

    // The button copies the link of the last draw, even when the file changed since.
    writeEnv("RELAY_URL=https://relay.example\nRELAY_ID=other\n");
    // The file now says id=other, but the model still holds the link with id=abc.
    model.copyCurrentLink();
    EXPECT_EQ(clipboardText(), kLink);

    Q_EMIT m_status->changed();
    // Without a TOKEN line the link has no token part at all, rather than an empty one.
    EXPECT_EQ(model.link()->toString(QUrl::FullyEncoded),
              QStringLiteral("tarnvales://pair?name=Ada's%20Desk&relay=relay.example&id=other"));
    EXPECT_TRUE(model.copied()) << "the copied state lives as long as the window";
}

TEST_F(PairViewTest, WindowInBothThemes)
{
    for (const char* theme : {"dos", "pro"}) {
        setTheme(theme);
        // Needed in each round, because the end of the previous one leaves a file without a relay
        // identity.
        writeEnv(kRelayEnv);
        // The window deletes itself on close. The QPointer turns null at that moment, which the
        // last check of the round relies on.
        QPointer<QWidget> window = makePairWindow(*m_status);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Pair a phone"));
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
        window->show();
        QCoreApplication::processEvents();

        // Hidden labels are still children of the window, so only visible ones count as shown.
        // Called again after the identity is gone, it shows which texts were swapped.
        auto shownTexts = [&] {
            QStringList texts;
            for (const QLabel* label : window->findChildren<QLabel*>()) {
                if (label->isVisible())
                    texts.append(label->text());
            }
            return texts;
        };
        EXPECT_EQ(shownTexts(), (QStringList{PairViewModel::instructionText(), PairViewModel::warningText()}))
            << theme;
        auto* button = window->findChild<QPushButton*>();
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), QStringLiteral("Copy the link instead"));
        // Sized to its content: the 260-point code and 280-point texts inside 24-point insets.
        EXPECT_EQ(window->width(), 280 + 48) << theme;
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";

        // The code is stretched to 260 × 260 without smoothing: only black and white pixels.
        QWidget* picture = nullptr;
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (child->accessibleName() == u"Pairing code")
                picture = child;
        }
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), QSize(260, 260));
        const QImage grabbed = picture->grab().toImage();
        int dark = 0;
        for (int y = 0; y < grabbed.height(); ++y) {
            for (int x = 0; x < grabbed.width(); ++x) {
                // Smooth scaling would leave grey pixels at module edges, which this rejects.
                const QRgb pixel = grabbed.pixel(x, y) & 0xffffff;
                ASSERT_TRUE(pixel == 0 || pixel == 0xffffff) << x << "," << y;
                dark += pixel == 0;
            }
        }
        // A blank white picture would pass the loop above, so at least one dark pixel is required.
        EXPECT_GT(dark, 0);

        // The same button pointer is used until the window closes, so the view must update its
        // widgets in place and not rebuild them.
        button->click();
        EXPECT_EQ(clipboardText(), kLink);
        EXPECT_EQ(button->text(), QStringLiteral("Copied"));

        // The relay identity goes away: the explanation alone.
        writeEnv("TOKEN=x\n");
        Q_EMIT m_status->changed();
        EXPECT_EQ(shownTexts(), QStringList{PairViewModel::noLinkText()}) << theme;
        EXPECT_FALSE(button->isVisible());

        window->close();
        // Closing only posts the deletion, and no event loop is running here to deliver it, so it
        // is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window) << "a closed pairing window is gone";
    }
}
