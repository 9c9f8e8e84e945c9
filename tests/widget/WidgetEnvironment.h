#pragma once

#include "core/E2EURLProtocol.h"
#include "platform/HttpClient.h"
#include "platform/KeyValueStore.h"
#include "platform/MemoryKeychainBackend.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// What the widget host's tests stand on: a fresh temporary home (so the group store and the
// placements are files of their own), the manual clock, an in-memory keychain and a shared HTTP
// client with relay sealing installed, as the host's start installs it.
struct WidgetEnvironment
{
    WidgetEnvironment()
    {
        KeychainBackend::setShared(&keychain);
        HttpClient::setShared(&client);
        E2EURLProtocol::registerClass(client);
    }
    ~WidgetEnvironment()
    {
        HttpClient::setShared(nullptr);
        KeychainBackend::setShared(nullptr);
    }
    WidgetEnvironment(const WidgetEnvironment&) = delete;
    WidgetEnvironment& operator=(const WidgetEnvironment&) = delete;

    // A base entry as the app's group list holds it.
    static QJsonObject base(const QString& id, quint16 port, const QString& token = {})
    {
        QJsonObject o{{"id", id},
                      {"name", id.toUpper()},
                      {"host", "127.0.0.1"},
                      {"port", QString::number(port)},
                      {"tls", false}};
        if (!token.isEmpty())
            o.insert("token", token);
        return o;
    }
    static void publish(const QJsonArray& bases)
    {
        KeyValueStore::group().setValue(QStringLiteral("homeBases"),
                                        QJsonDocument(bases).toJson(QJsonDocument::Compact));
    }

    TempHome home;
    ScopedManualScheduler clock;
    MemoryKeychainBackend keychain;
    HttpClient client;
};
