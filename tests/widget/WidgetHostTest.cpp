#include "widget/WidgetHost.h"

#include "support/FakeUrlOpener.h"
#include "platform/LocalWidgetCenter.h"
#include "support/FakeHomeBase.h"
#include "support/Wait.h"
#include "widget/Placement.h"
#include "widget/TarnvalesWidgetBundle.h"
#include "widget/TimelineRunner.h"
#include "widget/WidgetGallery.h"
#include "widget/WidgetRenderer.h"
#include "widget/WidgetWindow.h"
#include "Artefacts.h"
#include "WidgetEnvironment.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

class WidgetHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UrlOpener::setShared(&m_opener);
        m_home.reply(
            "GET", "/sessions",
            FakeReply::ok(
                R"({"sessions":[{"id":"c1","kind":"claude","title":"Needs you","activity":"permission"}]})"));
        m_home.reply("GET", "/usage", FakeReply::ok(R"({"grok":{"percent":3}})"));
        WidgetEnvironment::publish({WidgetEnvironment::base("mac", m_home.port())});
    }
    void TearDown() override { UrlOpener::setShared(nullptr); }

    int sessionGets() const { return int(m_home.requests("/sessions").size()); }

    WidgetEnvironment m_env;
    FakeUrlOpener m_opener;
    FakeHomeBase m_home;
    const QString m_socket = QStringLiteral("widget-host-test-") + QUuid::createUuid().toString(QUuid::Id128);
    const WidgetRegistry m_registry = TarnvalesWidgetBundle::body();
};

} // namespace

TEST_F(WidgetHostTest, FirstStartPlacesTheAgentsWidgetAndReloadsOnRequest)
{
    WidgetHost host(m_registry, m_socket);
    ASSERT_TRUE(host.start());
    ASSERT_EQ(host.windows().size(), 1);
    WidgetWindow* window = host.windows().first();
    EXPECT_EQ(window->placement().kind, QStringLiteral("TarnvalesWidget"));
    EXPECT_EQ(window->placement().family, WidgetFamily::medium);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), widgetSize(WidgetFamily::medium).toSize());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    ASSERT_TRUE(PlacementStore::load());
    EXPECT_EQ(PlacementStore::load()->size(), 1);

    ASSERT_TRUE(waitUntil([&] { return window->runner()->loaded(); }));
    EXPECT_EQ(sessionGets(), 1);
    EXPECT_EQ(std::get<Entry>(window->runner()->entry()).chats.first().id, QStringLiteral("c1"));

    // The app's reload requests arrive over the host's socket.
    LocalWidgetCenter center(m_socket);
    center.reloadTimelines(QStringLiteral("TarnvalesWidget"));
    ASSERT_TRUE(waitUntil([&] { return sessionGets() == 2; }));
    center.reloadAllTimelines();
    ASSERT_TRUE(waitUntil([&] { return sessionGets() == 3; }));

    // Another host for the same user stands back.
    WidgetHost second(m_registry, m_socket);
    EXPECT_FALSE(second.start());

    // What the user sees, and a tap that opens the chat that waits.
    window->repaint();
    EXPECT_TRUE(keepArtefact(window->grab().toImage(), QStringLiteral("host-agents-medium")));
    const WidgetPaint paint = window->lastPaint();
    ASSERT_FALSE(paint.hits.isEmpty());
    window->tap(paint.hits.first().rect.center());
    ASSERT_EQ(m_opener.opened().size(), 1);
    EXPECT_EQ(m_opener.opened().first(), QUrl(QStringLiteral("tarnvales://chat/c1")));
}

TEST_F(WidgetHostTest, TheGalleryAddsAndTheMenuRemoves)
{
    PlacementStore::save({});
    WidgetHost host(m_registry, m_socket);
    QSignalSpy idle(&host, &WidgetHost::idle);
    ASSERT_TRUE(host.start());
    EXPECT_TRUE(host.windows().isEmpty());
    // Nothing placed: the gallery opens so the user can choose.
    WidgetGallery* gallery = host.gallery();
    ASSERT_TRUE(gallery);
    EXPECT_TRUE(gallery->isVisible());
    ASSERT_EQ(gallery->kindList()->count(), int(m_registry.descriptors().size()));
    EXPECT_EQ(gallery->kindList()->item(0)->text(), QStringLiteral("Quorrel"));
    EXPECT_EQ(gallery->familyButtons().size(), 4);
    keepArtefact(gallery->grab().toImage(), QStringLiteral("gallery"));

    gallery->select(0, WidgetFamily::large);
    gallery->addButton()->click();
    ASSERT_EQ(host.windows().size(), 1);
    EXPECT_EQ(host.windows().first()->placement().family, WidgetFamily::large);
    ASSERT_EQ(PlacementStore::load()->size(), 1);
    EXPECT_EQ(PlacementStore::load()->first().family, WidgetFamily::large);
    waitUntil([&] { return !host.gallery(); });

    // A second widget goes beside the first, not on top of it.
    WidgetWindow* small = host.addWidget(QStringLiteral("TarnvalesWidget"), WidgetFamily::small);
    ASSERT_TRUE(small);
    EXPECT_NE(small->pos(), host.windows().first()->pos());
    EXPECT_FALSE(host.addWidget(QStringLiteral("NoSuchKind"), WidgetFamily::small));
    EXPECT_EQ(PlacementStore::load()->size(), 2);

    Q_EMIT small->removeRequested();
    EXPECT_EQ(PlacementStore::load()->size(), 1);
    EXPECT_EQ(idle.count(), 0);
    Q_EMIT host.windows().first()->removeRequested();
    EXPECT_TRUE(PlacementStore::load()->isEmpty());
    EXPECT_EQ(idle.count(), 1) << "nothing left to show";
}

TEST_F(WidgetHostTest, PlacementsComeBackWhereTheyWere)
{
    const Placement placed{
        QStringLiteral("keep"), QStringLiteral("TarnvalesWidget"), WidgetFamily::small, QPoint(123, 45), {}};
    const Placement gone{
        QStringLiteral("gone"), QStringLiteral("RetiredKind"), WidgetFamily::small, QPoint(), {}};
    PlacementStore::save({placed, gone});
    WidgetHost host(m_registry, m_socket);
    ASSERT_TRUE(host.start());
    ASSERT_EQ(host.windows().size(), 1);
    EXPECT_EQ(host.windows().first()->placement(), placed);
}
