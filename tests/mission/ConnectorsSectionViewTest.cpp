/*
 * Drives the connectors section and its add sheet as a user would, against a fake home base, and
 * runs each test once in the "dos" look and once in "pro". A test first sets the replies, then
 * builds a model and shows a view on it, since the list is fetched on the way to being shown.
 * Widgets are found by object name and compared by their text or state. Replies come in through
 * the event loop, so checks on them follow a wait and usually a flush of pending events. Pictures
 * of the main states are saved along the way.
 */
#include "mission/ConnectorsSectionView.h"

#include "ui/Theme.h"
#include "mission/AddConnectorSheetModel.h"
#include "mission/AddConnectorSheetView.h"
#include "mission/ConnectorHealthStore.h"
#include "mission/ConnectorsSectionModel.h"
#include "platform/KeyValueStore.h"
#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/ArtefactFolder.h"
#include "ui/BlockText.h"
#include "ui/ConnectorSearchField.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Asks whether a widget would show if the window did, so one that is hidden, or sits in a hidden
// parent below the window, is left out. The result follows Qt's child tree, not the position on
// screen, and callers that index into it rely on that order.
QList<QWidget*> visible(const QWidget* root, const QString& objectName)
{
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>(objectName)) {
        if (w->isVisibleTo(root->window()))
            out.append(w);
    }
    return out;
}

// Reads only labels and push buttons. Any other widget with that object name is skipped silently,
// so the result can be shorter than that of visible(); the sheet's headings are read through
// BlockText for that reason.
QStringList texts(const QWidget* root, const QString& objectName)
{
    QStringList out;
    for (QWidget* w : visible(root, objectName)) {
        if (auto* l = qobject_cast<QLabel*>(w))
            out.append(l->text());
        else if (auto* b = qobject_cast<QPushButton*>(w))
            out.append(b->text());
    }
    return out;
}

// One connector is on and one off, and the second has markup in its detail, so the same list
// serves the switch checks and the plain text check.
const QByteArray kTwo =
    R"({"servers":[{"name":"github","enabled":true,"detail":"api.githubcopilot.com/mcp"},)"
    R"({"name":"linear","enabled":false,"detail":"<b>Issues</b>"}]})";
// The names match those in kTwo, which is how a failure finds its row.
const QByteArray kHealth = R"({"connected":1,"failing":1,"servers":[{"name":"github","ok":true,"why":""},)"
                           R"({"name":"linear","ok":false,"why":"Needs OAuth sign-in"}]})";

// The parameter is the name of the look. Members are built before the constructor's body runs, so
// the temporary home and the manual clock are in place when the look is stored.
class ConnectorsSectionViewTest : public ::testing::TestWithParam<const char*>
{
protected:
    ConnectorsSectionViewTest()
    {
        // The look is stored before the recheck, which can only pick up what is already there.
        KeyValueStore::standard().setValue(Theme::key(), QString::fromLatin1(GetParam()));
        ThemeWatcher::shared().recheck();
        m_base.name = QStringLiteral("Studio");
        m_base.host = QStringLiteral("127.0.0.1");
        m_base.port = QString::number(m_server.port());
        // No catalog is served in these tests, so the offers in the add sheet are not ones the
        // fake base sent.
        m_server.reply("GET", "/connectors/catalog", FakeReply::withStatus(404));
    }

    // The section in a themed window of its own, shown, with its first list in.
    ConnectorsSectionView* show(ConnectorsSectionModel& model)
    {
        // Replacing the window destroys the previous one with the view in it. The view returned
        // below belongs to its window, so it is valid only until the next show() or the end of the
        // test.
        m_window = std::make_unique<QWidget>();
        m_window->resize(520, 420);
        auto* layout = new QVBoxLayout(m_window.get());
        auto* view = new ConnectorsSectionView(&model, m_window.get());
        layout->addWidget(view);
        themedWindow(m_window.get());
        m_window->show();
        // A note ends the wait as well, so a list that could not be read does not run into the
        // timeout.
        EXPECT_TRUE(waitUntil([&] { return model.loaded() || model.note(); }));
        flushEvents();
        return view;
    }
    void save(QWidget* widget, const QString& name)
    {
        // Pending layout and paint work has to be done before the grab, or the picture shows the
        // state before.
        flushEvents();
        // The look is part of the name, for example connectors-none-dos.png, so the second run
        // does not overwrite the first.
        const QString file = artefactFolder() +
                             QStringLiteral("/connectors-%1-%2.png").arg(name, QLatin1StringView(GetParam()));
        EXPECT_TRUE(widget->grab().save(file)) << file.toStdString();
    }

    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeHomeBase m_server;
    ConnectorHealthStore m_health;
    HomeBase m_base;
    std::unique_ptr<QWidget> m_window;
};

} // namespace

TEST_P(ConnectorsSectionViewTest, NoneOneAndTwoConnectors)
{
    m_server.reply("GET", "/connectors", FakeReply::ok(R"({"servers":[]})"));
    {
        // Each block has a model of its own, so the list is fetched anew with the reply set just
        // before it.
        ConnectorsSectionModel model(m_base, m_health);
        ConnectorsSectionView* view = show(model);
        EXPECT_EQ(texts(view, "statusText"), QStringList{"None yet"});
        // The search field is missing with no connector and with one; it shows with two, as
        // checked further down.
        EXPECT_TRUE(visible(view, "ConnectorSearchField").isEmpty());
        EXPECT_TRUE(visible(view, "connectorRow").isEmpty());
        save(m_window.get(), QStringLiteral("none"));
    }
    m_server.reply("GET", "/connectors",
                   FakeReply::ok(R"({"servers":[{"name":"github","enabled":true,"detail":""}]})"));
    {
        ConnectorsSectionModel model(m_base, m_health);
        ConnectorsSectionView* view = show(model);
        EXPECT_TRUE(visible(view, "statusText").isEmpty());
        EXPECT_TRUE(visible(view, "ConnectorSearchField").isEmpty());
        ASSERT_EQ(visible(view, "connectorRow").size(), 1);
        EXPECT_EQ(visible(view, "connectorRow")[0]->accessibleName(), QStringLiteral("github, on"));
        EXPECT_EQ(texts(view, "stateText"), QStringList{"On"});
        save(m_window.get(), QStringLiteral("one"));
    }
    m_server.reply("GET", "/connectors", FakeReply::ok(kTwo));
    // The health store is shared by all three models and had no health reply set for it until now.
    m_server.reply("GET", "/connectors/health", FakeReply::ok(kHealth));
    // The health store asks at most once a minute.
    m_clock->advance(std::chrono::seconds(61));
    ConnectorsSectionModel model(m_base, m_health);
    ConnectorsSectionView* view = show(model);
    // Health comes in a request of its own. show() waits only for the list, so the counts need
    // this second wait.
    ASSERT_TRUE(waitUntil([&] { return m_health.health().has_value(); }));
    flushEvents();
    EXPECT_EQ(visible(view, "ConnectorSearchField").size(), 1);
    EXPECT_EQ(texts(view, "connectedCount"), QStringList{"1 connected"});
    EXPECT_EQ(texts(view, "failingCount"), QStringList{"1 failing"});
    EXPECT_EQ(texts(view, "failingLine"), QStringList{"linear: Needs OAuth sign-in"});
    // One sign-in in the failing block, one on the row of the connector that needs it.
    EXPECT_EQ(texts(view, "signInButton"), (QStringList{"Sign in", "Sign in"}));
    // Text from the base stays plain.
    QList<QWidget*> details = visible(view, "connectorDetail");
    // Stops the test here if a row is missing, since the next lines index into the list.
    ASSERT_EQ(details.size(), 2);
    // The format is what matters here: QLabel::text() returns the string as it was set, even when
    // the label renders it as rich text.
    EXPECT_EQ(static_cast<QLabel*>(details[1])->textFormat(), Qt::PlainText);
    EXPECT_EQ(static_cast<QLabel*>(details[1])->text(), QStringLiteral("<b>Issues</b>"));
    save(m_window.get(), QStringLiteral("two"));

    // Pressing a switch: "…" on its row and every button waits.
    FakeHomeBase::Responder later;
    // The handler keeps the responder instead of answering, so the change stays under way until
    // the test replies.
    m_server.handle("POST", "/connectors/linear",
                    [&later](const FakeRequest&, FakeHomeBase::Responder r) { later = r; });
    // Index 1 is linear's switch, as rows follow the order of the base's list.
    static_cast<QPushButton*>(visible(view, "switchButton")[1])->click();
    flushEvents();
    EXPECT_EQ(texts(view, "stateText"), (QStringList{"On", "…"}));
    for (QWidget* w : visible(view, "switchButton") + visible(view, "signInButton"))
        EXPECT_FALSE(w->isEnabled());
    save(m_window.get(), QStringLiteral("busy"));
    // The request arrives some time after the click, and an empty responder must not be called.
    ASSERT_TRUE(waitUntil([&] { return bool(later); }));
    later(FakeReply::withStatus(500));
    ASSERT_TRUE(waitUntil([&] { return !model.busy(); }));
    flushEvents();
    EXPECT_EQ(texts(view, "statusText"), QStringList{"Couldn't change linear"});
    for (QWidget* w : visible(view, "switchButton"))
        EXPECT_TRUE(w->isEnabled());

    // A search that hides every row.
    QTest::keyClicks(view->searchField()->editor(), QStringLiteral("zz"));
    flushEvents();
    EXPECT_EQ(model.query(), QStringLiteral("zz"));
    EXPECT_TRUE(visible(view, "connectorRow").isEmpty());
    EXPECT_EQ(texts(view, "noMatchText"), QStringList{"No connector matches \"zz\"."});
}

// One long run through the sheet: open, refused add, change of look, search, cancel, open again
// and add. Later steps build on the state that earlier ones leave.
TEST_P(ConnectorsSectionViewTest, TheAddSheet)
{
    m_server.reply("GET", "/connectors", FakeReply::ok(kTwo));
    ConnectorsSectionModel model(m_base, m_health);
    ConnectorsSectionView* view = show(model);
    view->addButton()->click();
    flushEvents();
    ASSERT_TRUE(model.adding());
    QDialog* sheet = view->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(440, 560));
    auto* content = sheet->findChild<AddConnectorSheetView*>();
    ASSERT_TRUE(content);
    // The catalog request is refused, and the list is read only once that answer is in.
    ASSERT_TRUE(waitUntil([&] { return !content->model()->isLoadingCatalog(); }));
    flushEvents();
    EXPECT_EQ(texts(content->list(), "rowTitle").mid(0, 2), (QStringList{"GitHub", "Linear"}));
    QStringList headings;
    for (QWidget* w : visible(content->list(), "sectionHeading"))
        headings.append(static_cast<BlockText*>(w)->text());
    EXPECT_EQ(headings, (QStringList{"Installed", "Grok", "Claude · 15"}));
    EXPECT_FALSE(content->addButton()->isEnabled());
    save(sheet, QStringLiteral("sheet"));

    // Return adds what was typed; a refusal shows the base's sentence and keeps the fields.
    m_server.reply("POST", "/connectors", FakeReply::withStatus(409, R"({"error":"Already there"})"));
    // The blanks around the name are deliberate. They must still be in the field after the refusal
    // and after the change of look.
    QTest::keyClicks(content->nameField(), QStringLiteral(" acme "));
    QTest::keyClicks(content->urlField(), QStringLiteral("https://mcp.acme.example/mcp"));
    EXPECT_TRUE(content->addButton()->isEnabled());
    QTest::keyClick(content->urlField(), Qt::Key_Return);
    // Checked without a wait: the button changes its text on the key press, before the base has
    // answered.
    EXPECT_EQ(content->addButton()->text(), QStringLiteral("Adding…"));
    ASSERT_TRUE(waitUntil([&] { return content->errorLabel()->isVisible(); }));
    EXPECT_EQ(content->errorLabel()->text(), QStringLiteral("Already there"));
    EXPECT_EQ(content->nameField()->text(), QStringLiteral(" acme "));
    save(sheet, QStringLiteral("sheet-error"));

    // A change of look rebuilds the content; what was typed stays.
    const QString other =
        QLatin1StringView(GetParam()) == u"dos" ? QStringLiteral("pro") : QStringLiteral("dos");
    // Kept only to compare addresses. The rebuild replaces the field, so this pointer must not be
    // followed afterwards. The sheet view itself survives, which is why the fields are fetched
    // from it again each time.
    const QLineEdit* before = content->nameField();
    KeyValueStore::standard().setValue(Theme::key(), other);
    flushEvents();
    EXPECT_NE(content->nameField(), before);
    EXPECT_EQ(content->nameField()->text(), QStringLiteral(" acme "));
    EXPECT_EQ(content->urlField()->text(), QStringLiteral("https://mcp.acme.example/mcp"));
    EXPECT_EQ(content->errorLabel()->text(), QStringLiteral("Already there"));
    // Back to the look of this run, so that the remaining steps are not tested in the other one.
    KeyValueStore::standard().setValue(Theme::key(), QString::fromLatin1(GetParam()));
    flushEvents();

    // A search that matches nothing leaves one row and no headings.
    QTest::keyClicks(content->searchField()->editor(), QStringLiteral("qqq"));
    flushEvents();
    EXPECT_TRUE(visible(content->list(), "sectionHeading").isEmpty());
    EXPECT_EQ(visible(content->list(), "noMatchRow").size(), 1);
    content->searchField()->clearButton()->click();
    flushEvents();
    EXPECT_EQ(visible(content->list(), "sectionHeading").size(), 3);

    // Escape cancels; the section stops adding.
    QTest::keyClick(content->nameField(), Qt::Key_Escape);
    flushEvents();
    EXPECT_FALSE(model.adding());
    EXPECT_FALSE(view->sheet());

    // Picking an offer adds it: the sheet closes and the list is the base's reply.
    view->addButton()->click();
    flushEvents();
    // The first sheet is gone after the cancel, so its content has to be looked up again in the
    // new one.
    content = view->sheet()->findChild<AddConnectorSheetView*>();
    m_server.reply("POST", "/connectors",
                   FakeReply::ok(R"({"servers":[{"name":"asana","enabled":true,"detail":""}]})"));
    QPushButton* asana = nullptr;
    // Offers are told apart by their "offer" property and not by their title.
    for (QWidget* w : visible(content->list(), "offerRow"))
        if (w->property("offer").toString() == u"asana")
            asana = static_cast<QPushButton*>(w);
    ASSERT_TRUE(asana);
    asana->click();
    ASSERT_TRUE(waitUntil([&] { return !model.adding(); }));
    flushEvents();
    EXPECT_FALSE(view->sheet());
    // A GET would still return the two connectors of kTwo, so a single one shows that the list was
    // taken from the reply to the POST.
    ASSERT_EQ(model.servers().size(), 1);
    EXPECT_EQ(visible(view, "connectorRow").size(), 1);
}

// Each value becomes GetParam() for a full run of both tests.
INSTANTIATE_TEST_SUITE_P(Themes, ConnectorsSectionViewTest, ::testing::Values("dos", "pro"));
