#include "mission/AddConnectorSheetModel.h"

#include "core/LinkPolicy.h"
#include "mission/ConnectorMatches.h"
#include "mission/ConnectorRequests.h"
#include "platform/BuildSettings.h"

namespace {

QString claudeSite()
{
    return QString::fromLatin1(BuildSettings::kClaudeSiteHost);
}

QString grokSite()
{
    return QString::fromLatin1(BuildSettings::kGrokSiteHost);
}

// The address of a built-in server: its endpoint host (a build setting) and the path after it.
QString endpoint(const char* name, const char* path)
{
    for (const BuildSettings::McpEndpointHost& e : BuildSettings::kMcpEndpointHosts) {
        if (qstrcmp(e.name, name) == 0)
            return QStringLiteral("https://") + QLatin1StringView(e.host) + QLatin1StringView(path);
    }
    return {};
}

bool anyMatch(const ConnectorOffer& offer, const QList<Connector>& installed)
{
    for (const Connector& c : installed) {
        if (offer.matches(c))
            return true;
    }
    return false;
}

} // namespace

AddConnectorSheetModel::AddConnectorSheetModel(const HomeBase& base, const QList<Connector>& installed,
                                               QObject* receiver, AddedCallback onAdded, QObject* parent)
    : QObject(parent), m_base(base), m_installed(installed), m_receiver(receiver),
      m_onAdded(std::move(onAdded))
{}

const QList<ConnectorOffer>& AddConnectorSheetModel::builtInServers()
{
    static const QList<ConnectorOffer> list = [] {
        const struct
        {
            const char* name;
            const char* title;
            const char* path;
        } rows[] = {
            {"asana", "Asana", "/mcp"},
            {"atlassian", "Atlassian", "/v2/mcp"},
            {"box", "Box", ""},
            {"calcom", "Cal.com", "/mcp"},
            {"canva", "Canva", "/mcp"},
            {"cloudflare", "Cloudflare", "/mcp"},
            {"deepwiki", "DeepWiki", "/mcp"},
            {"figma", "Figma", "/mcp"},
            {"github", "GitHub", "/mcp/"},
            {"intercom", "Intercom", "/mcp"},
            {"linear", "Linear", "/mcp"},
            {"notion", "Notion", "/mcp"},
            {"sentry", "Sentry", "/mcp"},
            {"slack", "Slack", "/mcp"},
            {"stripe", "Stripe", ""},
            {"supabase", "Supabase", "/mcp"},
            {"vercel", "Vercel", "/"},
        };
        QList<ConnectorOffer> out;
        for (const auto& r : rows)
            out.append({QString::fromLatin1(r.name), QString::fromLatin1(r.title), endpoint(r.name, r.path),
                        QString(), QString()});
        return out;
    }();
    return list;
}

const QList<ConnectorOffer>& AddConnectorSheetModel::grokApps()
{
    static const QList<ConnectorOffer> list = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"gmail", "Gmail and Calendar"},
            {"google-drive", "Google Drive"},
            {"onedrive", "OneDrive"},
            {"outlook", "Outlook"},
            {"teams", "Teams"},
            {"sharepoint", "SharePoint"},
            {"salesforce", "Salesforce"},
        };
        QList<ConnectorOffer> out;
        for (const auto& [name, title] : rows)
            out.append({QString::fromLatin1(name), QString::fromLatin1(title), {}, {}, {}});
        return out;
    }();
    return list;
}

void AddConnectorSheetModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT formChanged();
}

void AddConnectorSheetModel::setUrl(const QString& url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT formChanged();
}

void AddConnectorSheetModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT listChanged();
}

QList<Connector> AddConnectorSheetModel::installedShown() const
{
    QList<Connector> out;
    for (const Connector& c : m_installed) {
        if (connectorMatches(m_query, {title(c), c.name, c.detail}))
            out.append(c);
    }
    return out;
}

QList<ConnectorOffer> AddConnectorSheetModel::appsShown() const
{
    QList<ConnectorOffer> out;
    for (const ConnectorOffer& app : grokApps()) {
        if (connectorMatches(m_query, {app.title, app.name}))
            out.append(app);
    }
    return out;
}

QList<ConnectorOffer> AddConnectorSheetModel::offers() const
{
    QList<ConnectorOffer> out;
    for (const ConnectorOffer& offer : m_directory ? *m_directory : builtInServers()) {
        if (anyMatch(offer, m_installed))
            continue;
        if (connectorMatches(m_query, {offer.title, offer.name, offer.blurb, offer.urlKey()}))
            out.append(offer);
    }
    return out;
}

QString AddConnectorSheetModel::offersHeading() const
{
    return QStringLiteral("Claude · ") + QString::number(offers().size());
}

QString AddConnectorSheetModel::title(const Connector& connector) const
{
    for (const ConnectorOffer& offer : builtInServers()) {
        if (offer.matches(connector))
            return offer.title;
    }
    if (m_directory) {
        for (const ConnectorOffer& offer : *m_directory) {
            if (offer.matches(connector))
                return offer.title;
        }
    }
    for (const ConnectorOffer& app : grokApps()) {
        if (app.matches(connector))
            return app.title;
    }
    return connector.name;
}

std::optional<QString> AddConnectorSheetModel::offerTag(const ConnectorOffer& offer) const
{
    if (m_savingName == offer.name)
        return QStringLiteral("Adding…");
    if (offer.url.isEmpty())
        return claudeSite() + QStringLiteral(" ↗");
    return std::nullopt;
}

QString AddConnectorSheetModel::addTitle() const
{
    return m_savingName == trimmedBlanks(m_name) ? QStringLiteral("Adding…") : QStringLiteral("Add");
}

bool AddConnectorSheetModel::canAdd() const
{
    return !m_savingName && !trimmedBlanks(m_name).isEmpty() && !trimmedBlanks(m_url).isEmpty();
}

void AddConnectorSheetModel::loadCatalog()
{
    // Tied to this model: the load ends with the sheet.
    const bool sent =
        ConnectorRequests::catalog(m_base, this, [this](const std::optional<QList<ConnectorOffer>>& offers) {
            --m_catalogLoads;
            if (!offers)
                return;
            m_directory = offers;
            Q_EMIT listChanged();
        });
    if (sent)
        ++m_catalogLoads;
}

void AddConnectorSheetModel::add(const QString& name, const QString& url)
{
    const NewConnector server{trimmedBlanks(name), trimmedBlanks(url)};
    if (m_savingName || server.name.isEmpty() || server.url.isEmpty())
        return;
    // An add is not tied to the sheet: closed meanwhile, the opener still gets the new list.
    QObject* context = m_receiver ? m_receiver.data() : this;
    QPointer<AddConnectorSheetModel> self(this);
    const AddedCallback onAdded = m_onAdded;
    const bool sent = ConnectorRequests::add(m_base, server, context,
                                             [self, onAdded](const ConnectorOutcome<ConnectorList>& outcome) {
                                                 if (outcome.ok()) {
                                                     if (onAdded)
                                                         onAdded(*outcome.value);
                                                     if (self) {
                                                         Q_EMIT self->dismissRequested();
                                                         self->setSaving(std::nullopt);
                                                     }
                                                     return;
                                                 }
                                                 if (self) {
                                                     self->m_error = outcome.failure;
                                                     self->setSaving(std::nullopt);
                                                 }
                                             });
    if (!sent)
        return;
    m_error.reset();
    setSaving(server.name);
}

void AddConnectorSheetModel::pick(const ConnectorOffer& offer)
{
    if (offer.url.isEmpty()) {
        openPage(offer.page);
        return;
    }
    add(offer.name, offer.url);
}

void AddConnectorSheetModel::openGrokSite()
{
    openPage(QStringLiteral("https://") + grokSite() + QStringLiteral("/connectors"));
}

QString AddConnectorSheetModel::headerText()
{
    return QStringLiteral("Click a Claude connector to add it. ↗ ones turn on at %1. Grok's own apps sign in "
                          "at %2.")
        .arg(claudeSite(), grokSite());
}

QString AddConnectorSheetModel::grokDetail()
{
    return QStringLiteral("Sign in at ") + grokSite();
}

QString AddConnectorSheetModel::addressPlaceholder()
{
    return QStringLiteral("https://mcp.example.com/mcp");
}

void AddConnectorSheetModel::openPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // The page may come from the base's catalogue: only what the link policy allows leaves the app.
    if (url.isValid() && LinkPolicy::mayOpen(url))
        Q_EMIT openRequested(url);
}

void AddConnectorSheetModel::setSaving(const std::optional<QString>& name)
{
    if (m_savingName == name)
        return;
    m_savingName = name;
    Q_EMIT listChanged();
    Q_EMIT formChanged();
}
