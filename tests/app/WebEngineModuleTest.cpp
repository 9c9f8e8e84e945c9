// The web engine as the app has it: a module loaded when the first page is made.
#include "platform/WebView.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

bool engineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

TEST(WebEngineModuleTest, TheEngineLoadsWithTheFirstPageAndShowsIt)
{
    // Each test runs in a process of its own, and nothing here links the engine.
    EXPECT_FALSE(engineMapped());
    ASSERT_TRUE(WebView::hasEngine());
    EXPECT_TRUE(engineMapped());
    if (!WebView::canStart())
        GTEST_SKIP() << "the engine cannot start in this process";

    WebView view;
    view.resize(320, 200);
    view.show();
    QSignalSpy finished(&view, &WebView::loadFinished);
    QSignalSpy failed(&view, &WebView::loadFailed);
    view.setHtml(QStringLiteral("<html><head><title>Shown</title></head><body>Hello</body></html>"));
    ASSERT_TRUE(finished.wait(30000)) << failed.value(0).value(0).toString().toStdString();
    EXPECT_EQ(view.title(), QStringLiteral("Shown"));
    EXPECT_NE(view.page(), nullptr);
}

// A document handed over as bytes is served by the module's own scheme handler at its own address,
// the one request of the page it answers.
TEST(WebEngineModuleTest, ADocumentGivenAsBytesIsServedAtItsOwnAddress)
{
    ASSERT_TRUE(WebView::hasEngine());
    if (!WebView::canStart())
        GTEST_SKIP() << "the engine cannot start in this process";

    WebView view;
    view.resize(320, 200);
    view.show();
    view.setLocalOnly(true);
    QSignalSpy finished(&view, &WebView::loadFinished);
    QSignalSpy failed(&view, &WebView::loadFailed);
    view.setContent(QByteArrayLiteral("<html><head><title>Served</title></head><body>Bytes</body></html>"));
    ASSERT_TRUE(finished.wait(30000)) << failed.value(0).value(0).toString().toStdString();
    EXPECT_EQ(view.title(), QStringLiteral("Served"));
    EXPECT_TRUE(failed.isEmpty());
}
