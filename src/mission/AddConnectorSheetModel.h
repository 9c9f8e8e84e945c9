#pragma once

#include "core/HomeBase.h"
#include "mission/Connector.h"
#include "mission/ConnectorOffer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The add-connector sheet over one home base: the connectors it already has, the Grok service's own
// apps and the servers on offer (the base's catalogue, or the compiled list while none arrives),
// all filtered by one search; picking an offer, or typing a name and an address, asks the base to
// install it. A successful add hands the base's new list to the opener and asks the view to close.
// Main thread only. The view owns the model and drops it when the sheet closes, which stops the
// catalogue load; an add still running then reaches the opener all the same.
class AddConnectorSheetModel : public QObject
{
    Q_OBJECT
public:
    using AddedCallback = std::function<void(const ConnectorList&)>;

    // installed: the list the opener shows. onAdded runs at most once per successful add, on the
    // main thread, while receiver lives (receiver must outlive the sheet's model, or be null to
    // tie the add to the model).
    AddConnectorSheetModel(const HomeBase& base, const QList<Connector>& installed, QObject* receiver,
                           AddedCallback onAdded, QObject* parent = nullptr);

    // The servers offered when the base sends no catalogue, and the Grok apps, in their order.
    static const QList<ConnectorOffer>& builtInServers();
    static const QList<ConnectorOffer>& grokApps();

    // The fields, as typed.
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString url() const { return m_url; }
    void setUrl(const QString& url);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    // The message of the last failed add.
    std::optional<QString> error() const { return m_error; }
    // The trimmed name of the add in flight.
    std::optional<QString> savingName() const { return m_savingName; }
    // The base's catalogue, once it arrived with at least one entry.
    const std::optional<QList<ConnectorOffer>>& directory() const { return m_directory; }

    // The catalogue has been asked for and has not answered yet.
    bool isLoadingCatalog() const { return m_catalogLoads > 0; }

    // The three lists, filtered by the search; offers leave out what is installed already.
    QList<Connector> installedShown() const;
    QList<ConnectorOffer> appsShown() const;
    QList<ConnectorOffer> offers() const;
    // The offers' section heading, "Claude · <number of offers shown>".
    QString offersHeading() const;
    // The title an installed connector is shown under: the first offer it matches (compiled list,
    // catalogue, Grok apps), else its own name.
    QString title(const Connector& connector) const;
    // The tag on an offer's row: "Adding…" while it is being added, "<claude site> ↗" when it is
    // turned on there; none otherwise.
    std::optional<QString> offerTag(const ConnectorOffer& offer) const;
    // "Adding…" while the typed name is being added, else "Add".
    QString addTitle() const;
    // The typed name and address are both given and no add runs.
    bool canAdd() const;

    // Asks the base for its catalogue (each time the sheet is shown).
    void loadCatalog();
    // Installs name at url (both trimmed first). Nothing happens while another add runs, when
    // either is blank or when the base has no address.
    void add(const QString& name, const QString& url);
    void addTyped() { add(m_name, m_url); }
    // An offer's row: added, or its page opened where it cannot be added.
    void pick(const ConnectorOffer& offer);
    // A Grok app's row: the Grok site's connectors page.
    void openGrokSite();

    // The sheet's fixed texts.
    static QString headerText();
    static QString grokDetail();
    static QString addressPlaceholder();

Q_SIGNALS:
    // The lists or their tags may differ (search, catalogue, add running).
    void listChanged();
    // The add button, its title or the error line may differ.
    void formChanged();
    // An add succeeded: the view closes the sheet.
    void dismissRequested();
    // A page to open with the desktop's default handler; only addresses the link policy allows.
    void openRequested(const QUrl& url);

private:
    void openPage(const QString& address);
    void setSaving(const std::optional<QString>& name);

    HomeBase m_base;
    QList<Connector> m_installed;
    QPointer<QObject> m_receiver;
    AddedCallback m_onAdded;
    QString m_name;
    QString m_url;
    std::optional<QString> m_error;
    std::optional<QString> m_savingName;
    QString m_query;
    std::optional<QList<ConnectorOffer>> m_directory;
    int m_catalogLoads = 0;
};
