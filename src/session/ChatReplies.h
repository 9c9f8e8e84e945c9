#pragma once

#include "core/StreamMessage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The records of the chat screen's setting requests under /sessions/<id>/. Every field of a reply
// is optional; a present field of the wrong JSON type makes the whole body unreadable.

// POST /sessions/<id>/approval: {approval, error}.
struct ApprovalReply
{
    std::optional<QString> approval;
    std::optional<QString> error;

    static std::optional<ApprovalReply> fromJson(const QJsonObject& object);
};

// POST /sessions/<id>/effort: {effort, error}.
struct EffortReply
{
    std::optional<QString> effort;
    std::optional<QString> error;

    static std::optional<EffortReply> fromJson(const QJsonObject& object);
};

// One line of the transcript handed over with a model switch.
struct ModelLine
{
    QUuid id;
    // "stdin" or "stdout".
    QString role;
    QString text;

    QJsonObject toJson() const;
};

// The body of POST /sessions/<id>/model.
struct ModelAsk
{
    QString model;
    QList<ModelLine> history;

    // Every user and agent message of the transcript, in order, whole; status and system
    // messages stay behind, and so do images.
    static QList<ModelLine> linesOf(const QList<StreamMessage>& messages);
    QJsonObject toJson() const;
};

// The answer of POST /sessions/<id>/model.
struct ModelReply
{
    std::optional<QString> kind;
    std::optional<QString> model;
    std::optional<QString> modelLabel;
    std::optional<QString> error;

    static std::optional<ModelReply> fromJson(const QJsonObject& object);
};

// The answer of POST /sessions/<id>/branch.
struct BranchActionReply
{
    std::optional<QString> error;
    // Commits merged into `base`.
    std::optional<qint64> merged;
    std::optional<QString> base;
    // The pull request's address.
    std::optional<QString> url;
    // The pull request was opened just now.
    std::optional<bool> created;
    // Branch, worktree and chat are gone.
    std::optional<bool> discarded;

    static std::optional<BranchActionReply> fromJson(const QJsonObject& object);
};
