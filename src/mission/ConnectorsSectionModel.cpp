/*
 * Holds the state of the connectors section and derives its rows and texts from it. Replies enter
 * through applyList() or setNote(), which store what the base said and emit changed(); a view then
 * reads the getters again. Health stays in the shared store, whose signal is passed on as
 * changed(). m_busy and m_signing together act as one lock: while either is set, canPress()
 * refuses both toggles and sign-ins.
 */
#include "mission/ConnectorsSectionModel.h"

#include "mission/AddConnectorSheetModel.h"
#include "mission/ConnectorHealthStore.h"
#include "mission/ConnectorMatches.h"
#include "mission/ConnectorRequests.h"

#include <QPointer>

ConnectorsSectionModel::ConnectorsSectionModel(const HomeBase& base, ConnectorHealthStore& health,
                                               QObject* parent)
    : QObject(parent), m_base(base), m_health(health)
{
    // The store may be refreshed by others too, so its signal, not this model's own request, is
    // what updates the header.
    connect(&m_health, &ConnectorHealthStore::healthChanged, this, &ConnectorsSectionModel::changed);
}

void ConnectorsSectionModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

QString ConnectorsSectionModel::trimmedQuery() const
{
    return trimmedBlanks(m_query);
}

QList<Connector> ConnectorsSectionModel::visibleServers() const
{
    QList<Connector> out;
    for (const Connector& c : m_servers) {
        // The search must lie within one of the two texts; a match cannot run from the name into
        // the detail.
        if (connectorMatches(m_query, {c.name, c.detail}))
            out.append(c);
    }
    return out;
}

QList<ConnectorHealth::Server> ConnectorsSectionModel::failing() const
{
    QList<ConnectorHealth::Server> out;
    if (const std::optional<ConnectorHealth>& health = m_health.health()) {
        for (const ConnectorHealth::Server& s : health->servers) {
            // The reason is not searched: a search names servers.
            if (!s.ok && connectorMatches(m_query, {s.name}))
                out.append(s);
        }
    }
    return out;
}

QString ConnectorsSectionModel::why(const QString& name) const
{
    if (const std::optional<ConnectorHealth>& health = m_health.health()) {
        for (const ConnectorHealth::Server& s : health->servers) {
            // The name must match exactly, letter case included; the first entry with it wins.
            if (s.name == name)
                return s.why;
        }
    }
    return {};
}

// Judges by words in the base's free text: "401 Unauthorized" counts because its lower-case form
// contains "auth", and "Please log in" by its last words, while "Connection refused" does not.
bool ConnectorsSectionModel::needsSignIn(const QString& why)
{
    const QString lower = why.toLower();
    return lower.contains(QLatin1StringView("auth")) || lower.contains(QLatin1StringView("sign in")) ||
           lower.contains(QLatin1StringView("log in"));
}

std::optional<QString> ConnectorsSectionModel::connectedText() const
{
    if (const std::optional<ConnectorHealth>& health = m_health.health())
        return QString::number(health->connected) + QStringLiteral(" connected");
    return std::nullopt;
}

std::optional<QString> ConnectorsSectionModel::failingText() const
{
    const std::optional<ConnectorHealth>& health = m_health.health();
    // This is the base's own count, so a search that shortens failing() leaves it unchanged.
    if (health && health->failing >= 1)
        return QString::number(health->failing) + QStringLiteral(" failing");
    return std::nullopt;
}

std::optional<QString> ConnectorsSectionModel::statusText() const
{
    // The note comes first, so a failure shows even above a list with rows. The loaded flag
    // matters only for an empty list, where it tells "None yet" from a list that has not come.
    if (m_note)
        return m_note;
    if (!m_servers.isEmpty())
        return std::nullopt;
    return m_loaded ? QStringLiteral("None yet") : QStringLiteral("…");
}

std::optional<QString> ConnectorsSectionModel::noMatchText() const
{
    // With no connectors at all statusText() already speaks, so this stays silent.
    if (m_servers.isEmpty() || !visibleServers().isEmpty())
        return std::nullopt;
    return QStringLiteral("No connector matches \"%1\".").arg(trimmedQuery());
}

QString ConnectorsSectionModel::signInTitle(const QString& name) const
{
    // An empty m_signing equals no name, not even an empty one.
    return m_signing == name ? QStringLiteral("Signing in…") : QStringLiteral("Sign in");
}

QString ConnectorsSectionModel::stateText(const Connector& connector) const
{
    if (m_busy == connector.name)
        return QStringLiteral("…");
    return connector.enabled ? QStringLiteral("On") : QStringLiteral("Off");
}

void ConnectorsSectionModel::appeared()
{
    load();
    m_health.refresh(m_base, false);
}

void ConnectorsSectionModel::load()
{
    // Each load takes a number, and the count is kept apart from it. With loads 1 and 2 in flight,
    // the answer to 1 lowers the count to 1 and is then dropped, so isLoading() stays true until 2
    // has answered.
    const quint64 mine = ++m_newestLoad;
    ++m_loadsInFlight;
    ConnectorRequests::list(m_base, this, [this, mine](const ConnectorOutcome<ConnectorList>& outcome) {
        --m_loadsInFlight;
        // A load that a newer one overtook says nothing.
        if (mine != m_newestLoad)
            return;
        if (outcome.ok()) {
            applyList(*outcome.value);
            return;
        }
        setNote(outcome.failure);
    });
}

void ConnectorsSectionModel::signIn(const QString& name)
{
    if (!canPress())
        return;
    const bool sent =
        ConnectorRequests::signIn(m_base, name, this, [this](const std::optional<QString>& failure) {
            if (failure) {
                // Sets the note directly rather than through setNote(), which would emit before
                // m_signing is cleared, or not at all for an unchanged note.
                m_note = failure;
                m_signing.reset();
                Q_EMIT changed();
                return;
            }
            // Takes away the "Finish in the browser." line at once, before the health check is
            // done.
            setNote(std::nullopt);
            // The fresh health is what changes on screen; the button keeps its waiting title until
            // it has come. The store outlives this section, hence the guard.
            QPointer<ConnectorsSectionModel> self(this);
            m_health.refresh(m_base, true, [self] {
                if (!self)
                    return;
                self->m_signing.reset();
                Q_EMIT self->changed();
            });
        });
    if (!sent)
        return;
    // Set after the call, and only if something was sent: otherwise no reply would come to release
    // the lock. This relies on ConnectorRequests never answering before it returns.
    m_signing = name;
    m_note = QStringLiteral("Finish in the browser.");
    Q_EMIT changed();
}

void ConnectorsSectionModel::toggle(const Connector& connector)
{
    if (!canPress())
        return;
    const QString name = connector.name;
    const bool sent = ConnectorRequests::toggle(m_base, connector, this,
                                                [this, name](const ConnectorOutcome<ConnectorList>& outcome) {
                                                    m_busy.reset();
                                                    if (outcome.ok())
                                                        applyList(*outcome.value);
                                                    else
                                                        setNote(outcome.failure);
                                                });
    if (!sent)
        return;
    // The same order as in signIn(): the lock is taken only once a reply is certain to be asked
    // for.
    m_busy = name;
    Q_EMIT changed();
}

void ConnectorsSectionModel::refreshHealth()
{
    m_health.refresh(m_base, true);
}

void ConnectorsSectionModel::noteTapped()
{
    // Without a note the row says "None yet" or "…", and a tap does nothing.
    if (m_note)
        load();
}

void ConnectorsSectionModel::setAdding(bool adding)
{
    if (adding == m_adding)
        return;
    m_adding = adding;
    Q_EMIT addingChanged(adding);
    Q_EMIT changed();
}

AddConnectorSheetModel* ConnectorsSectionModel::makeAddSheet(QObject* parent)
{
    // The callback holds a guarded pointer, since the sheet belongs to the parent passed in and
    // not to this model; a list that arrives after the model is gone is dropped.
    QPointer<ConnectorsSectionModel> self(this);
    return new AddConnectorSheetModel(
        m_base, m_servers, this,
        [self](const ConnectorList& list) {
            if (self)
                self->applyList(list);
        },
        parent);
}

void ConnectorsSectionModel::applyList(const ConnectorList& list)
{
    m_servers = list.servers;
    // The list's own error replaces the note, so a list without one also clears an earlier
    // failure.
    m_note = list.error;
    m_loaded = true;
    Q_EMIT changed();
}

void ConnectorsSectionModel::setNote(const std::optional<QString>& note)
{
    if (m_note == note)
        return;
    m_note = note;
    Q_EMIT changed();
}
