#pragma once

#include "core/ChatEnums.h"
#include "core/ModelOption.h"
#include "core/RemoteDraft.h"
#include "core/StreamMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What a chat needs from the user, most urgent first.
enum class Attention
{
    allow,
    working,
    open,
    none,
};

// A follow-up message scheduled for a chat.
struct FollowUp
{
    QDateTime at;
    QString text;

    bool operator==(const FollowUp&) const = default;
};
size_t qHash(const FollowUp& followUp, size_t seed = 0) noexcept;

// One chat on a home base or on the device, as the whole app holds it. A plain value: the main
// window builds and refreshes it, the session cache rebuilds it at start, the session screen and
// the conversation change it. Identified by chatKey().
struct Session
{
    // "mac" for the legacy single base; "phone" for a chat of the phone-alone mode.
    QString baseId;
    QString remoteId;
    QString title;
    SessionKind kind = SessionKind::claude;
    std::optional<QString> model;
    std::optional<QString> modelLabel;
    // Models this chat may switch to; empty when unknown.
    QList<ModelOption> models;
    ConnectionState connectionState = ConnectionState::disconnected;
    // Last local activity (set when the user sends).
    QDateTime lastActivity;
    QList<StreamMessage> messages;
    // A title is being generated.
    bool naming = false;
    // The title was just generated.
    bool justNamed = false;
    ApprovalMode approval = ApprovalMode::ask;
    // One of the EffortLevel texts, when known.
    std::optional<QString> effort;
    // The agent's activity as the home base reports it ("permission", "working", ...).
    std::optional<QString> activity;
    std::optional<QDateTime> replyAt;
    bool open = false;
    std::optional<QString> path;
    std::optional<QString> branch;
    // Composer text typed for this chat on another device.
    std::optional<RemoteDraft> draft;
    // The agent's own command-line session id.
    std::optional<QString> cliSessionId;
    bool atDesk = false;
    std::optional<QDateTime> deskAt;
    // While waiting for permission: the pending request's text, as a rule "Allow: <tool>...".
    std::optional<QString> note;
    std::optional<FollowUp> followUp;

    // The name of this chat everywhere in the app: remoteId on the legacy base "mac", otherwise
    // "<baseId>/<remoteId>".
    QString chatKey() const;
    Attention attention() const;
    bool supportsEffort() const;

    bool operator==(const Session&) const = default;
};

// The key of a chat given its base and remote ids.
QString chatKey(const QString& baseId, const QString& remoteId);
