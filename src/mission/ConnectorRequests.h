#pragma once

#include "core/HomeBase.h"
#include "mission/Connector.h"
#include "mission/ConnectorOffer.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;
struct BaseAnswer;

// What a connector request came to: the value, or a sentence for the connectors screen's status
// row ("Couldn't load", the home base's own sentence, ...).
template <typename T> struct ConnectorOutcome
{
    std::optional<T> value;
    QString failure;

    bool ok() const { return value.has_value(); }
};

// The requests of the connectors screen, its add sheet and the health store to a home base's /connectors
// endpoints. Only status 200 counts as success. Answers arrive on the main thread, never before
// the call returns, and only while context lives; context must not be null.
namespace ConnectorRequests {

// GET /connectors (25 s). Always ends in an outcome: "No home base" when the base has no address.
void list(const HomeBase& base, QObject* context,
          std::function<void(const ConnectorOutcome<ConnectorList>&)> done);

// POST /connectors/<name>/login (190 s), which waits while the user signs in in the browser. done
// gets nothing on success, else the sentence. False, and no outcome, when the base has no address.
bool signIn(const HomeBase& base, const QString& name, QObject* context,
            std::function<void(const std::optional<QString>& failure)> done);

// POST /connectors/<name> (25 s) with the opposite of the connector's listed state; the outcome is
// the home base's new list. False, and no outcome, when the base has no address.
bool toggle(const HomeBase& base, const Connector& connector, QObject* context,
            std::function<void(const ConnectorOutcome<ConnectorList>&)> done);

// GET /connectors/health (70 s), "?fresh=1" when a fresh check is wanted. done gets the health, or
// nothing on any failure. False, and no outcome, when the base has no address.
bool health(const HomeBase& base, bool fresh, QObject* context,
            std::function<void(const std::optional<ConnectorHealth>&)> done);

// GET /connectors/catalog (40 s): the home base's own catalogue. done gets its entries, or nothing
// on any failure and when the catalogue is empty. False, and no outcome, when the base has no
// address.
bool catalog(const HomeBase& base, QObject* context,
             std::function<void(const std::optional<QList<ConnectorOffer>>&)> done);

// POST /connectors (25 s) installs a server; the outcome is the home base's new list, or its own
// sentence, or "Couldn't add that.". False, and no outcome, when the base has no address.
bool add(const HomeBase& base, const NewConnector& server, QObject* context,
         std::function<void(const ConnectorOutcome<ConnectorList>&)> done);

// An answer that brings the connector list (the list and add requests): the list on a 200 that
// reads as one, else the home base's own sentence from the body, else couldNot.
ConnectorOutcome<ConnectorList> listOutcome(const BaseAnswer& answer, const QString& couldNot);

} // namespace ConnectorRequests
