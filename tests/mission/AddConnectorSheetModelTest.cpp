#include "mission/AddConnectorSheetModel.h"

#include "core/Json.h"
#include "platform/BuildSettings.h"
#include "support/FakeHomeBase.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kSite = QString::fromLatin1(BuildSettings::kClaudeSiteHost);

QStringList names(const QList<ConnectorOffer>& offers)
{
    QStringList out;
    for (const ConnectorOffer& o : offers)
        out.append(o.name);
    return out;
}

class AddConnectorSheetModelTest : public ::testing::Test
{
protected:
    AddConnectorSheetModelTest()
    {
        m_base.host = QStringLiteral("127.0.0.1");
        m_base.port = QString::number(m_server.port());
    }

    std::unique_ptr<AddConnectorSheetModel> sheet(const QList<Connector>& installed = {})
    {
        return std::make_unique<AddConnectorSheetModel>(
            m_base, installed, &m_receiver, [this](const ConnectorList& l) { m_added.append(l); });
    }
    void loadCatalog(AddConnectorSheetModel& model)
    {
        model.loadCatalog();
        ASSERT_TRUE(model.isLoadingCatalog());
        ASSERT_TRUE(waitUntil([&] { return !model.isLoadingCatalog(); }));
    }
    void addAndWait(AddConnectorSheetModel& model, const QString& name, const QString& url)
    {
        model.add(name, url);
        ASSERT_TRUE(model.savingName());
        ASSERT_TRUE(waitUntil([&] { return !model.savingName(); }));
    }

    TempHome m_home;
    FakeHomeBase m_server;
    QObject m_receiver;
    HomeBase m_base;
    QList<ConnectorList> m_added;
};

} // namespace

TEST_F(AddConnectorSheetModelTest, CompiledLists)
{
    const QList<ConnectorOffer>& servers = AddConnectorSheetModel::builtInServers();
    ASSERT_EQ(servers.size(), 17);
    EXPECT_EQ(servers.first().name, QStringLiteral("asana"));
    EXPECT_EQ(servers[3].title, QStringLiteral("Cal.com"));
    EXPECT_EQ(servers.last().name, QStringLiteral("vercel"));
    for (const ConnectorOffer& s : servers) {
        EXPECT_TRUE(s.url.startsWith(QStringLiteral("https://"))) << s.url.toStdString();
        EXPECT_FALSE(s.urlKey().isEmpty()) << s.name.toStdString();
        EXPECT_TRUE(s.blurb.isEmpty() && s.page.isEmpty());
    }
    EXPECT_TRUE(servers[8].url.endsWith(QStringLiteral("/mcp/"))); // github
    EXPECT_TRUE(servers[1].url.endsWith(QStringLiteral("/v2/mcp")));
    EXPECT_FALSE(QUrl(servers[2].url).path().size()); // box: the host alone

    const QList<ConnectorOffer>& apps = AddConnectorSheetModel::grokApps();
    EXPECT_EQ(names(apps), (QStringList{"gmail", "google-drive", "onedrive", "outlook", "teams", "sharepoint",
                                        "salesforce"}));
    EXPECT_EQ(apps[0].title, QStringLiteral("Gmail and Calendar"));
    EXPECT_EQ(AddConnectorSheetModel::headerText(),
              QStringLiteral(
                  "Click a Claude connector to add it. ↗ ones turn on at %1. Grok's own apps sign in at %2.")
                  .arg(kSite, QLatin1StringView(BuildSettings::kGrokSiteHost)));
}

TEST_F(AddConnectorSheetModelTest, InstalledConnectorsLeaveTheOffers)
{
    auto model = sheet({{"ASANA", true, ""},
                        {kSite + " notion", true, ""},
                        {"tracker", false, "mcp.linear.app/mcp"},
                        {"mine", true, "my own"}});
    EXPECT_EQ(model->offersHeading(), QStringLiteral("Claude · 14"));
    const QStringList offered = names(model->offers());
    for (const char* gone : {"asana", "notion", "linear"})
        EXPECT_FALSE(offered.contains(QLatin1StringView(gone))) << gone;
    const QList<Connector> shown = model->installedShown();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(model->title(shown[0]), QStringLiteral("Asana"));
    EXPECT_EQ(model->title(shown[1]), QStringLiteral("Notion"));
    EXPECT_EQ(model->title(shown[2]), QStringLiteral("Linear"));
    EXPECT_EQ(model->title(shown[3]), QStringLiteral("mine"));
    EXPECT_EQ(model->appsShown().size(), 7);

    // The search runs over titles, names, details and url keys; blanks show everything.
    model->setQuery(QStringLiteral(" LINEAR "));
    EXPECT_EQ(model->installedShown().size(), 1);
    EXPECT_TRUE(model->offers().isEmpty());
    model->setQuery(QStringLiteral("Google"));
    EXPECT_EQ(names(model->appsShown()), QStringList{"google-drive"});
    model->setQuery(QStringLiteral("githubcopilot"));
    EXPECT_EQ(names(model->offers()), QStringList{"github"});
    model->setQuery(QStringLiteral("   "));
    EXPECT_EQ(model->offers().size(), 14);
    model->setQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(model->installedShown().isEmpty() && model->appsShown().isEmpty() &&
                model->offers().isEmpty());
}

TEST_F(AddConnectorSheetModelTest, CatalogueReplacesTheCompiledListOnlyWhenUsable)
{
    auto model = sheet({{"github", true, ""}});
    const struct
    {
        const char* what;
        FakeReply reply;
    } unusable[] = {
        {"empty", FakeReply::ok(R"({"servers":[]})")},
        {"server error", FakeReply::withStatus(500, "<html>down</html>")},
        {"an entry without blurb",
         FakeReply::ok(R"({"servers":[{"name":"a","title":"A","url":"https://a.example/mcp","page":""}]})")},
        {"201", FakeReply::withStatus(
                    201, R"({"servers":[{"name":"a","title":"A","url":"","blurb":"","page":""}]})")},
        {"dropped", FakeReply::failing(FakeReply::Fault::drop)},
    };
    for (const auto& c : unusable) {
        m_server.reply("GET", "/connectors/catalog", c.reply);
        loadCatalog(*model);
        EXPECT_FALSE(model->directory()) << c.what;
        EXPECT_EQ(model->offers().size(), 16) << c.what;
    }

    m_server.reply(
        "GET", "/connectors/catalog",
        FakeReply::ok(
            R"({"servers":[{"name":"gh","title":"Hub","url":"","blurb":"","page":"https://hub.example/on"},)"
            R"({"name":"acme","title":"Acme","url":"https://mcp.acme.example/mcp","blurb":"Widgets","page":""}]})"));
    QSignalSpy changed(model.get(), &AddConnectorSheetModel::listChanged);
    model->loadCatalog();
    ASSERT_TRUE(waitUntil([&] { return model->directory().has_value(); }));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(names(model->offers()), (QStringList{"gh", "acme"}));
    EXPECT_EQ(model->offersHeading(), QStringLiteral("Claude · 2"));
    // The compiled list still names installed connectors first.
    EXPECT_EQ(model->title({"github", true, ""}), QStringLiteral("GitHub"));
    EXPECT_EQ(model->title({"ACME", true, ""}), QStringLiteral("Acme"));
    EXPECT_EQ(model->offerTag(model->offers()[0]), kSite + QStringLiteral(" ↗"));
    EXPECT_FALSE(model->offerTag(model->offers()[1]));

    // An entry without an address opens its page, and only a page the link policy allows.
    QSignalSpy opened(model.get(), &AddConnectorSheetModel::openRequested);
    model->pick(model->offers()[0]);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toUrl(), QUrl(QStringLiteral("https://hub.example/on")));
    for (const char* page : {"file:///etc/passwd", "tarnvales://new", "javascript:alert(1)", "", "::"})
        model->pick({"x", "X", "", "", QString::fromUtf8(page)});
    model->openGrokSite();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1][0].toUrl(), QUrl(QStringLiteral("https://") +
                                         QLatin1StringView(BuildSettings::kGrokSiteHost) + "/connectors"));
    EXPECT_TRUE(m_server.requests("/connectors").isEmpty());
}

TEST_F(AddConnectorSheetModelTest, AddFlowAndItsOutcomes)
{
    auto model = sheet();
    QSignalSpy dismissed(model.get(), &AddConnectorSheetModel::dismissRequested);
    model->setName(QStringLiteral("  acme "));
    EXPECT_FALSE(model->canAdd());
    model->setUrl(QStringLiteral("\thttps://mcp.acme.example/mcp  "));
    EXPECT_TRUE(model->canAdd());
    EXPECT_EQ(model->addTitle(), QStringLiteral("Add"));

    const struct
    {
        const char* what;
        FakeReply reply;
        QString error;
    } failures[] = {
        {"409 with a sentence", FakeReply::withStatus(409, R"({"error":"acme exists already"})"),
         QStringLiteral("acme exists already")},
        {"500 with HTML", FakeReply::withStatus(500, "<html><b>boom</b></html>"),
         QStringLiteral("Couldn't add that.")},
        {"200 without a list", FakeReply::ok(R"({"ok":true})"), QStringLiteral("Couldn't add that.")},
        {"200 with a sentence", FakeReply::ok(R"({"error":"Not now"})"), QStringLiteral("Not now")},
        {"dropped", FakeReply::failing(FakeReply::Fault::drop), QStringLiteral("Couldn't add that.")},
    };
    // A dropped POST may be sent twice by the network layer: count outcomes, not requests.
    for (const auto& f : failures) {
        m_server.reply("POST", "/connectors", f.reply);
        addAndWait(*model, model->name(), model->url());
        EXPECT_EQ(model->error(), f.error) << f.what;
        EXPECT_EQ(model->name(), QStringLiteral("  acme ")) << f.what;
    }
    const FakeRequest sent = m_server.requests("/connectors").last();
    EXPECT_EQ(sent.method, QByteArray("POST"));
    EXPECT_EQ(Json::parseObject(sent.body),
              QJsonObject({{"name", "acme"}, {"url", "https://mcp.acme.example/mcp"}}));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(m_added.isEmpty());
    EXPECT_EQ(dismissed.size(), 0);

    // While an add runs: "Adding…" on the typed name's button and on the offer of that name, the
    // offers wait, and a second add is ignored; sending clears the last error.
    FakeHomeBase::Responder later;
    m_server.handle("POST", "/connectors",
                    [&later](const FakeRequest&, FakeHomeBase::Responder r) { later = r; });
    model->setName(QStringLiteral("asana"));
    const ConnectorOffer asana = AddConnectorSheetModel::builtInServers()[0];
    model->pick(asana);
    EXPECT_EQ(model->savingName(), QStringLiteral("asana"));
    EXPECT_FALSE(model->error());
    EXPECT_EQ(model->addTitle(), QStringLiteral("Adding…"));
    EXPECT_EQ(model->offerTag(asana), QStringLiteral("Adding…"));
    EXPECT_FALSE(model->offerTag(AddConnectorSheetModel::builtInServers()[1]));
    EXPECT_FALSE(model->canAdd());
    model->add(QStringLiteral("other"), QStringLiteral("https://x.example"));
    ASSERT_TRUE(waitUntil([&] { return bool(later); }));
    EXPECT_EQ(Json::parseObject(m_server.requests("/connectors").last().body)->value("name"), "asana");

    later(FakeReply::ok(R"({"servers":[{"name":"asana","enabled":true,"detail":"mcp.asana.com/mcp"}]})"));
    ASSERT_TRUE(waitUntil([&] { return dismissed.size() == 1; }));
    ASSERT_EQ(m_added.size(), 1);
    EXPECT_EQ(m_added[0].servers[0].name, QStringLiteral("asana"));
    EXPECT_FALSE(model->savingName());
}

TEST_F(AddConnectorSheetModelTest, NothingIsSentWithoutNameAddressOrRoute)
{
    auto model = sheet();
    QSignalSpy form(model.get(), &AddConnectorSheetModel::formChanged);
    model->add(QStringLiteral("  "), QStringLiteral("https://x.example"));
    model->add(QStringLiteral("x"), QStringLiteral("\t"));
    model->pick({"blank", "Blank", "https://x.example", "", ""});
    model->pick({" ", "Blank", "https://x.example", "", ""});
    EXPECT_EQ(model->savingName(), QStringLiteral("blank"));
    ASSERT_TRUE(waitUntil([&] { return !model->savingName(); }));
    ASSERT_EQ(m_server.requests("/connectors").size(), 1);
    EXPECT_EQ(Json::parseObject(m_server.requests("/connectors")[0].body)->value("name"), "blank");

    HomeBase nowhere;
    AddConnectorSheetModel lost(nowhere, {}, nullptr, {});
    QSignalSpy lostForm(&lost, &AddConnectorSheetModel::formChanged);
    lost.add(QStringLiteral("x"), QStringLiteral("https://x.example"));
    lost.loadCatalog();
    EXPECT_FALSE(lost.savingName());
    EXPECT_EQ(lostForm.size(), 0);
}
