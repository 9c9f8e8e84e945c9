#pragma once

#include "core/ModelOption.h"
#include "core/RemoteDraft.h"
#include "core/Session.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The follow-up a home base has scheduled for a chat.
struct RemoteFollowUp
{
    // When it is due, milliseconds since 1970.
    double at = 0;
    QString text;

    static std::optional<RemoteFollowUp> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const RemoteFollowUp&) const = default;
};

// One chat as a home base describes it: a row of GET /sessions, or the answer to creating or
// adopting a chat. Words that stand for enumerations are kept as sent; mergeRemote() judges them.
struct RemoteSession
{
    QString id;
    QString kind;
    QString title;
    std::optional<QString> model;
    std::optional<QString> modelLabel;
    std::optional<QList<ModelOption>> models;
    std::optional<QString> activity;
    // Milliseconds since 1970.
    std::optional<double> replyAt;
    std::optional<bool> open;
    std::optional<QString> approval;
    std::optional<QString> effort;
    std::optional<QString> path;
    std::optional<QString> branch;
    std::optional<RemoteDraft> draft;
    // The agent tool's own session id.
    std::optional<QString> sessionId;
    std::optional<bool> atDesk;
    std::optional<double> deskAt;
    std::optional<QString> note;
    std::optional<RemoteFollowUp> followUp;

    static std::optional<RemoteSession> fromJson(const QJsonObject& object);
    // Writes only the keys that are set (ModelOption lists are written by their known keys).
    QJsonObject toJson() const;

    bool operator==(const RemoteSession&) const = default;
};

// Copies what the home base says of a chat into the app's chat. Every field it covers is replaced,
// an absent value clearing it; the chat's identity, live connection, messages, last activity and
// naming marks are left alone. The row's id is not read: the caller has already paired them.
// Returns whether the chat changed; fields that already hold the value are not written.
bool mergeRemote(const RemoteSession& remote, Session& session);
