/*
 * Renders widgets into off-screen images and checks the result in two ways: by sampling pixels,
 * and by asking the returned WidgetPaint what a tap at a point would do. Both start from the same
 * busy entry, whose times are counted back from the fixture's manual clock. The pixel tests run
 * over the four listed families, while the tap tests use one large and one small widget. Pictures
 * are also handed to keepArtefact under a name built from family and look.
 */
#include "widget/WidgetView.h"

#include "support/ManualScheduler.h"
#include "widget/Entry.h"
#include "widget/Screen.h"
#include "widget/WidgetLinks.h"
#include "widget/WidgetRenderer.h"
#include "widget/WidgetStyle.h"
#include "Artefacts.h"
#include "FixedZone.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// Both pixel tests loop over this list, so a family left out of it is not drawn by either.
const WidgetFamily kFamilies[] = {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large,
                                  WidgetFamily::extraLarge};

// The rows are picked for their edge cases: a title with markup, an ampersand and too much text,
// an id with a slash, rows without a note, and one without a time. There are seven because large
// shows six, so the last must stay out of the tap targets.
Entry busyEntry(const QDateTime& now)
{
    Entry e;
    e.date = now;
    e.online = true;
    e.usage = QStringLiteral("Claude 5h 42% · wk 61%   Grok 12%");
    const struct
    {
        const char* id;
        const char* title;
        const char* badge;
        Dot dot;
        const char* note;
        int minutesAgo;
    } rows[] = {
        {"studio/1", "Fix the <b>scan</b> rename & keep going past the edge of the widget", "OPUS",
         Dot::allow, "Allow: Bash rm ~/scan-inbox/old.pdf", 3},
        {"2", "Planner tests", "GROK", Dot::working, "Running npm test", 12},
        {"3", "Write release notes", "SONNET", Dot::open, "Next: the changelog", 90},
        {"4", "Bracket slicing", "CLAUDE", Dot::none, nullptr, -1},
        {"5", "Inbox sweep", "CLAUDE", Dot::none, nullptr, 2000},
        {"6", "Photo import", "CLAUDE", Dot::none, nullptr, 3000},
        {"7", "Never shown", "CLAUDE", Dot::none, nullptr, 4000},
    };
    for (const auto& r : rows) {
        // Values go in by position, so their order must follow Chat. A null note has to become
        // nullopt here, since fromUtf8 would turn it into a null string inside a filled optional.
        // In the same way -1 minutes means no time, while 90 gives a time 5,400 seconds before
        // now.
        Chat c{QString::fromUtf8(r.id),
               QString::fromUtf8(r.title),
               QString::fromUtf8(r.badge),
               r.dot,
               r.note ? std::optional(QString::fromUtf8(r.note)) : std::nullopt,
               r.minutesAgo >= 0 ? std::optional(now.addSecs(-60 * r.minutesAgo)) : std::nullopt};
        e.chats.append(c);
    }
    return e;
}

// Members are built in the order declared and destroyed in reverse, so the zone is in place before
// the clock starts and outlasts it.
class WidgetViewTest : public ::testing::Test
{
protected:
    QDateTime now() { return m_clock->now(); }
    FixedZone m_zone;
    ScopedManualScheduler m_clock;
};

} // namespace

TEST_F(WidgetViewTest, DrawsEveryFamilyInBothLooks)
{
    const Entry busy = busyEntry(now());
    // Just the date is set; the other fields keep the defaults of Entry.
    Entry offline;
    offline.date = now();
    for (const bool pro : {false, true}) {
        const Look look{pro};
        const QRgb background = WidgetStyle::background(look).rgba();
        for (WidgetFamily family : kFamilies) {
            // Two looks, four families and three entries give 24 pictures; the suffixes added
            // below keep the three of one pass from sharing a name.
            const QString name = QStringLiteral("agents-%1-%2").arg(toString(family), pro ? "pro" : "dos");
            const QImage picture = WidgetRenderer::image(busy, family, look, now());
            EXPECT_EQ(picture.size(), widgetSize(family).toSize());
            // Sampled at the middle of the width and two pixels in from the last line, which keeps
            // clear of both the rounded corners and the outermost edge.
            EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() - 3), background)
                << name.toStdString();
            EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "rounded corners";
            // The background sample above would also pass on an empty widget, so this asks for
            // drawn content as well.
            EXPECT_GT(inkedPixels(picture, background), 200) << name.toStdString();
            EXPECT_TRUE(keepArtefact(picture, name));
            EXPECT_TRUE(keepArtefact(WidgetRenderer::image(offline, family, look, now()), name + "-offline"));
            EXPECT_TRUE(
                keepArtefact(WidgetRenderer::image(Entry::sample(), family, look, now()), name + "-sample"));
        }
    }
}

TEST_F(WidgetViewTest, TheDefaultLookDrawsAVisibleEdge)
{
    // Black on a dark desktop: without an edge two widgets side by side run into one another.
    const Entry busy = busyEntry(now());
    for (WidgetFamily family : kFamilies) {
        const QImage dos = WidgetRenderer::image(busy, family, Look{false}, now());
        const int w = dos.width();
        const int h = dos.height();
        // The midpoints of the four sides, because the corners are cut away and transparent. The
        // last column and line are w - 1 and h - 1.
        for (const QPoint& at :
             {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)}) {
            const QColor edge = dos.pixelColor(at);
            EXPECT_GT(edge.green(), 60) << toString(family).toStdString() << " " << at.x() << "," << at.y();
            // A grey of 80, 80, 80 would pass the brightness check above but fails here, as green
            // must lead red by more than 40.
            EXPECT_GT(edge.green(), edge.red() + 40) << "phosphor, not grey";
        }
        // Inside the edge the black stays black, and the corners stay round.
        EXPECT_EQ(dos.pixel(w / 2, h - 4), QColor(Qt::black).rgba());
        EXPECT_EQ(qAlpha(dos.pixel(0, 0)), 0);

        // The desktop's own look keeps its plain window background.
        const QImage pro = WidgetRenderer::image(busy, family, Look{true}, now());
        EXPECT_EQ(pro.pixel(w / 2, h - 1), WidgetStyle::background(Look{true}).rgba());
    }
}

TEST_F(WidgetViewTest, TapsFollowTheRowsTheNewChatButtonAndTheWidget)
{
    const Entry busy = busyEntry(now());
    QImage picture(widgetSize(WidgetFamily::large).toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    // The picture is just a surface to paint on; what this test reads is the returned hits, which
    // come from the same pass that draws the rows.
    const WidgetPaint paint = WidgetRenderer::paint(painter, busy, WidgetFamily::large, Look{}, now());
    painter.end();

    QStringList rowLinks;
    QRectF newChat;
    for (const WidgetHit& hit : paint.hits) {
        // The button is told from the rows by its target, so its place among the hits does not
        // matter. The rows' own order does, as the list below is compared in sequence.
        if (hit.action.target == newChatLink())
            newChat = hit.rect;
        else
            rowLinks.append(hit.action.target);
    }
    EXPECT_EQ(rowLinks, QStringList({chatLink("studio/1"), chatLink("2"), chatLink("3"), chatLink("4"),
                                     chatLink("5"), chatLink("6")}));
    // An empty rectangle means no hit had the button's target, and its centre would then say
    // nothing about the button.
    ASSERT_FALSE(newChat.isEmpty());
    EXPECT_EQ(paint.actionAt(newChat.center()).target, QStringLiteral("tarnvales://new"));
    const auto firstRow = std::find_if(paint.hits.cbegin(), paint.hits.cend(),
                                       [](const WidgetHit& h) { return h.action.target != newChatLink(); });
    EXPECT_EQ(paint.actionAt(firstRow->rect.center()).target, QStringLiteral("tarnvales://chat/studio%2F1"));
    // The header belongs to the whole widget: the Agents screen.
    EXPECT_EQ(paint.actionAt(QPointF(30, 20)).target, screenLink(Screen::agents));
    EXPECT_EQ(paint.actionAt(QPointF(30, 20)).kind, WidgetAction::Kind::open);
}

TEST_F(WidgetViewTest, TheSmallFamilyIsOneTapTarget)
{
    const Entry busy = busyEntry(now());
    QImage picture(widgetSize(WidgetFamily::small).toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    const WidgetPaint paint = WidgetRenderer::paint(painter, busy, WidgetFamily::small, Look{}, now());
    // With no hits of its own, a tap falls through to the action of the whole widget, which here
    // is the first row's chat and not the Agents screen.
    EXPECT_TRUE(paint.hits.isEmpty());
    EXPECT_EQ(paint.actionAt(QPointF(85, 85)).target, chatLink("studio/1"));
}
