#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// What a home base would do with a triage or calendar chip, asked before the user confirms it (the
// reply of POST /mission/plan).
struct TriagePlan
{
    // The head of the confirmation.
    QString title;
    // What the action will do; sent back as "plan" with a confirmed calendar add.
    QString what;
    QString kind;
    QString home;
    // Vault path of the chosen home; sent back as "home" with a confirmed calendar add.
    QString homePath;
    // Further data: for a triage chip it replaces the chip's text when it runs; for a calendar add
    // its presence means the home base read the event.
    std::optional<QString> payload;

    static std::optional<TriagePlan> fromJson(const QJsonObject& object);
    static std::optional<TriagePlan> decode(const QByteArray& body);

    bool operator==(const TriagePlan&) const = default;
};
