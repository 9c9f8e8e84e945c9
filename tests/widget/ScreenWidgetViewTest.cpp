/*
 * Renders screen entries off screen through WidgetRenderer and checks both the pictures and the
 * tap areas that painting returns. One JSON day is decoded into a Snap, and screenEntry turns it
 * into an entry for each screen except agents. Those entries are drawn in four families and two
 * looks, tested for ink and kept as artefacts. The second test paints a placeholder instead and
 * inspects the returned hits, because arrows and the open action exist only as data beside the
 * picture. Both tests lean on the fixture's clock, stopped at noon on 15 January 2027, so ages and
 * day names come out the same on each run.
 */
#include "widget/ScreenWidgetView.h"

#include "core/WireTime.h"
#include "support/ManualScheduler.h"
#include "widget/Snap.h"
#include "widget/WidgetRenderer.h"
#include "widget/WidgetStyle.h"
#include "Artefacts.h"
#include "FixedZone.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The families each test loops over. A family missing here is neither drawn nor checked for
// arrows.
const WidgetFamily kScreenFamilies[] = {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large,
                                        WidgetFamily::extraLarge};

// A busy day: enough of everything that the larger families fill up and cut rows off.
const char* const kDay = R"({
  "today": {"due": [{"text": "Renew passport", "due": "2027-01-14", "file": "Admin", "overdue": true},
                    {"text": "Pay the <b>plumber</b>", "due": "2027-01-15", "file": "Home"},
                    {"text": "Book the vet for the lizard's yearly check", "due": "2027-01-18", "file": "Lizard"}],
            "calendar": [{"time": "9:00a", "title": "Dentist"}, {"time": "2pm", "title": "Design review"}],
            "ingest": {"total": 7, "rows": [{"name": "receipt-0112.pdf", "gist": "Hardware store receipt", "age": "2d"},
                                            {"name": "scan.pdf", "private": "medical", "age": "1d"},
                                            {"name": "voice memo", "gist": "Ideas for the garden", "age": "5h"}]}},
  "email": [{"title": "Invoice 2291", "when": "9:41", "text": "Please find attached"},
            {"title": "Re: weekend plans", "when": "8:02", "text": "Sounds good, see you Saturday"},
            {"title": "Your order shipped", "when": "Tue", "text": "Tracking number inside"},
            {"title": "Newsletter", "when": "Mon", "text": "This week in gardening"},
            {"title": "Lease renewal", "when": "Jan 10", "text": "Sign by the end of the month"},
            {"title": "Photos", "when": "Jan 9", "text": "From the trip"},
            {"title": "Receipt", "when": "Jan 8", "text": "Thanks for your purchase"},
            {"title": "Meeting notes", "when": "Jan 7", "text": "Action items"},
            {"title": "Welcome", "when": "Jan 6", "text": "Getting started"}],
  "messages": [{"title": "Mum", "when": "11:02", "text": "Call me when you can"},
               {"title": "Sam", "when": "10:40", "text": "Running late"}],
  "calendar": {"upcoming": [{"day": "Today", "events": [{"time": "9:00a", "title": "Dentist", "location": "Main St 4"},
                                                        {"time": "2pm", "title": "Design review", "location": "Zoom"}]},
                            {"day": "Tomorrow", "events": [{"time": "10am", "title": "Gym"}, {"time": "7pm", "title": "Dinner"}]},
                            {"day": "2027-01-18", "events": [{"time": "9am", "title": "Vet", "location": "Clinic"}]}]},
  "projects": {"cards": [{"name": "Garden", "drift": true, "todos": [{"text": "Order seeds"}]},
                         {"name": "Taxes 2026", "todos": [{"text": "Collect receipts"}]},
                         {"name": "Kitchen", "todos": []}]},
  "areas": {"cards": [{"name": "Health", "todos": [{"text": "Book checkup"}]}, {"name": "Money"}]},
  "mocs": [{"label": "Health"}, {"label": "Home"}, {"label": "Work"}],
  "skills": [{"name": "Scan filing", "text": "Files scans into the vault"}, {"name": "Mail triage", "text": "Sorts the inbox"}],
  "archives": [{"done": "2027-01-15", "glyph": "✓", "text": "Paid rent", "file": "Money"},
               {"done": "2027-01-13", "text": "Renewed insurance", "file": "Admin"}],
  "ingestLog": [{"when": "2027-01-15 09:40", "who": "agent", "what": "Filed receipt-0112.pdf"},
                {"when": "2027-01-14 18:00", "who": "you", "what": "Moved Garden plan"}]
})";

// The zone is declared before the clock, so it is constructed first and destroyed last; SetUp
// depends on that when it asks for a local time.
class ScreenWidgetViewTest : public ::testing::Test
{
protected:
    // The day has to agree with kDay: its item due on 2027-01-14 is then yesterday's and overdue,
    // 2027-01-15 is today and 2027-01-18 lies three days ahead.
    void SetUp() override { m_clock->setNow(QDateTime(QDate(2027, 1, 15), QTime(12, 0), Qt::LocalTime)); }

    FixedZone m_zone;
    ScopedManualScheduler m_clock;
};

} // namespace

// One decoded snapshot feeds the whole run. The failures inside the loops are EXPECTs, so one poor
// picture does not stop the others from being drawn and kept.
TEST_F(ScreenWidgetViewTest, DrawsEveryScreenInEveryFamilyAndBothLooks)
{
    const std::optional<Snap> snap = Snap::decode(kDay);
    // Stops here if kDay no longer decodes, since *snap below would otherwise read an empty
    // optional.
    ASSERT_TRUE(snap);
    for (const bool pro : {false, true}) {
        const Look look{pro};
        // Taken from the look being drawn, because inkedPixels needs the right reference colour:
        // comparing with the other look's background could count bare background as ink.
        const QRgb background = WidgetStyle::background(look).rgba();
        for (Screen screen : allCases<Screen>()) {
            // The agents entry is built from chats by agentsScreenEntry, not from a Snap, so there
            // is nothing in kDay to draw it from.
            if (screen == Screen::agents)
                continue;
            // Every other screen shows its data as an hour old, so the stale mark shows too.
            const std::optional<QDateTime> saved =
                int(screen) % 2 ? std::optional(m_clock->now().addSecs(-3600)) : std::nullopt;
            // With the clock at 12:00, a screen whose enum value is odd gets 11:00 as its saved
            // time, and an even one gets nullopt.
            const ScreenEntry entry = screenEntry(screen, *snap, saved);
            for (WidgetFamily family : kScreenFamilies) {
                // Screen, family and look all go into the name, so no two pictures of this loop
                // compete for one artefact.
                const QString name = QStringLiteral("screen-%1-%2-%3")
                                         .arg(toString(screen), toString(family), pro ? "pro" : "dos");
                const QImage picture = WidgetRenderer::image(entry, family, look, m_clock->now());
                // A floor and not a comparison with a stored picture: a changed font or spacing
                // passes, while a widget left blank fails.
                EXPECT_GT(inkedPixels(picture, background), 150) << name.toStdString();
                EXPECT_TRUE(keepArtefact(picture, name));
            }
        }
        for (WidgetFamily family : kScreenFamilies) {
            ScreenEntry stacked = screenEntry(Screen::calendar, *snap, std::nullopt);
            // Set by hand as previous screen, next screen, position and total, so this draws "4 of
            // 13" without running the stack's ordering.
            stacked.stack = StackNav{Screen::today, Screen::email, 4, 13};
            EXPECT_TRUE(
                keepArtefact(WidgetRenderer::image(stacked, family, look, m_clock->now()),
                             QStringLiteral("stack-%1-%2").arg(toString(family), pro ? "pro" : "dos")));
            ScreenEntry offline = unloadedEntry(Screen::email);
            // An extreme age on an entry that has no data, so the picture shows the unloaded text
            // and the stale mark together.
            offline.stale = WireTime::distantPast();
            EXPECT_TRUE(keepArtefact(
                WidgetRenderer::image(offline, family, look, m_clock->now()),
                QStringLiteral("screen-unloaded-%1-%2").arg(toString(family), pro ? "pro" : "dos")));
        }
    }
}

// Checks what a tap does rather than what is drawn, using the hits that paint returns and
// actionAt, which resolves a point to an action.
TEST_F(ScreenWidgetViewTest, ArrowsFlipAndEverythingElseOpensTheScreen)
{
    ScreenEntry e = placeholderEntry(Screen::today);
    // Position 1 of 13: the previous arrow wraps round to the end of the stack, here vault, and
    // the next one leads to messages.
    e.stack = StackNav{Screen::vault, Screen::messages, 1, 13};
    for (WidgetFamily family : kScreenFamilies) {
        // The pixels start out uninitialised, which does no harm because this test reads only the
        // size and the returned hits.
        QImage picture(widgetSize(family).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Declared after the picture so that it is destroyed before it; a QPainter must not
        // outlive the device it paints on.
        QPainter painter(&picture);
        const WidgetPaint paint = WidgetRenderer::paint(painter, e, family, Look{}, m_clock->now());
        // An ASSERT because hits[0] and hits[1] are indexed right below.
        ASSERT_EQ(paint.hits.size(), 2) << toString(family).toStdString();
        // The previous arrow comes first in the list and the next one second. The action carries
        // the screen's raw value, the form StackFlip accepts.
        EXPECT_EQ(paint.hits[0].action, (WidgetAction{WidgetAction::Kind::flip, "vault"}));
        EXPECT_EQ(paint.hits[1].action, (WidgetAction{WidgetAction::Kind::flip, "messages"}));
        EXPECT_LT(paint.hits[0].rect.center().x(), paint.hits[1].rect.center().x());
        // The tap area keeps this size in all four families; it does not grow with the widget.
        EXPECT_EQ(paint.hits[0].rect.size(), QSizeF(26, 22));
        // Half the width and three quarters of the height, well below the arrows, so no hit
        // rectangle should claim the point.
        const QPointF middle(picture.width() / 2.0, picture.height() * 0.75);
        // Where no hit matches, actionAt falls back to opening the entry's own screen, today, and
        // not one of its neighbours.
        EXPECT_EQ(paint.actionAt(middle),
                  (WidgetAction{WidgetAction::Kind::open, "tarnvales://screen/today"}));
    }
    // Without stack navigation there are no arrows at all.
    QImage picture(widgetSize(WidgetFamily::medium).toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    EXPECT_TRUE(WidgetRenderer::paint(painter, placeholderEntry(Screen::vault), WidgetFamily::medium, Look{},
                                      m_clock->now())
                    .hits.isEmpty());
}
