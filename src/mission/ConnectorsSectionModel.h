#pragma once

#include "core/HomeBase.h"
#include "mission/Connector.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class AddConnectorSheetModel;
class ConnectorHealthStore;

// The Connectors section of Mission Control over one home base: its MCP servers with their state,
// the switch and sign-in of each, a search, and the health counts of the shared health store.
// The list is the base's own: a row changes only when a reply of the base says so. Every failure
// is one line of note, never an alert. Of two list loads in flight only the newer one's answer is
// applied; a switch or add reply replaces the list whenever it comes. Main thread only; the state
// lives as long as the model (the section's place in Mission Control).
class ConnectorsSectionModel : public QObject
{
    Q_OBJECT
public:
    ConnectorsSectionModel(const HomeBase& base, ConnectorHealthStore& health, QObject* parent = nullptr);

    const HomeBase& base() const { return m_base; }

    // The last list the base returned, in its order.
    const QList<Connector>& servers() const { return m_servers; }
    // One line of status or failure.
    std::optional<QString> note() const { return m_note; }
    // A list has arrived at least once.
    bool loaded() const { return m_loaded; }
    // The add-connector sheet is shown.
    bool adding() const { return m_adding; }
    // The connector whose switch, or whose sign-in, is in flight.
    std::optional<QString> busy() const { return m_busy; }
    std::optional<QString> signing() const { return m_signing; }
    // A list load is in flight (a newer one may overtake it).
    bool isLoading() const { return m_loadsInFlight > 0; }
    QString query() const { return m_query; }
    void setQuery(const QString& query);

    // What the section shows, derived afresh on every call.
    QString trimmedQuery() const;
    QList<Connector> visibleServers() const;
    // The health entries that fail and whose name matches the search.
    QList<ConnectorHealth::Server> failing() const;
    // The health store's reason for a connector ("" without one).
    QString why(const QString& name) const;
    // A reason that asks the user to sign in.
    static bool needsSignIn(const QString& why);
    // "<n> connected" and "<n> failing" (none while unknown, or with nothing failing).
    std::optional<QString> connectedText() const;
    std::optional<QString> failingText() const;
    // The status row: the note, else "None yet" for an empty list once loaded, "…" before; none
    // when a list with rows and no note is shown.
    std::optional<QString> statusText() const;
    // The no-match row's sentence, when a search hides every connector.
    std::optional<QString> noMatchText() const;
    // Switches and sign-in buttons take presses (nothing is in flight).
    bool canPress() const { return !m_busy && !m_signing; }
    // "Signing in…" for the connector signing in, else "Sign in".
    QString signInTitle(const QString& name) const;
    // "…" while its switch is in flight, else "On" or "Off".
    QString stateText(const Connector& connector) const;

    // The section came on screen: loads the list and asks for health (at most once a minute).
    void appeared();
    void load();
    void signIn(const QString& name);
    void toggle(const Connector& connector);
    // The header was tapped: a fresh health check.
    void refreshHealth();
    // The status row was tapped: loads again when it shows a note.
    void noteTapped();
    // The add row was pressed, and the sheet closed.
    void setAdding(bool adding);
    // The sheet over this section's base and list, whose successful add lands here.
    AddConnectorSheetModel* makeAddSheet(QObject* parent);
    // A reply of the base that carries its whole list (switch, add).
    void applyList(const ConnectorList& list);

Q_SIGNALS:
    // Anything the section shows may differ: the list, the note, the flags, the search or the
    // health behind the header.
    void changed();
    void addingChanged(bool adding);

private:
    void setNote(const std::optional<QString>& note);

    HomeBase m_base;
    ConnectorHealthStore& m_health;
    QList<Connector> m_servers;
    std::optional<QString> m_note;
    bool m_loaded = false;
    bool m_adding = false;
    std::optional<QString> m_busy;
    std::optional<QString> m_signing;
    QString m_query;
    quint64 m_newestLoad = 0;
    int m_loadsInFlight = 0;
};
