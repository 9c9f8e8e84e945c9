#pragma once

#include "core/ModelOption.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a home base says of itself at GET /about. Only read.
struct BaseInfo
{
    // What the base offers. The optional flags are the Mission sources and extras a base may
    // switch off; absent counts as offered, only an explicit false is off.
    struct Features
    {
        bool mission = false;
        bool grok = false;
        bool browser = false;
        bool usage = false;
        std::optional<bool> scripts;
        std::optional<bool> email;
        std::optional<bool> texts;
        std::optional<bool> scans;
        std::optional<bool> ingest;
        std::optional<bool> voice;
        std::optional<bool> terminal;

        static std::optional<Features> fromJson(const QJsonObject& object);

        // The Mission sources switched off, among "scripts", "email", "texts", "scans", "ingest"
        // in that order.
        QStringList missing() const;

        bool operator==(const Features&) const = default;
    };
    // One of the optional flags, for baseOffers().
    using Feature = std::optional<bool> Features::*;

    QString name;
    std::optional<QString> platform;
    Features features;
    // Models new chats on this base may use; the key is required, the list may be empty.
    QList<ModelOption> models;
    // The name of the base's vault folder.
    std::optional<QString> vault;
    std::optional<QString> vaultPath;
    std::optional<QStringList> mailAccounts;

    static std::optional<BaseInfo> fromJson(const QJsonObject& object);

    bool operator==(const BaseInfo&) const = default;
};

// Whether a base offers one of the optional features, judged from the latest /about answer of each
// base. A base that has not answered is trusted only when it is the legacy local base "mac".
//
//     baseOffers(id, about, &BaseInfo::Features::email)
bool baseOffers(const QString& baseId, const QHash<QString, BaseInfo>& about, BaseInfo::Feature feature);
