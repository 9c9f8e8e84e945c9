#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A reply a home base drafted for a mail or message row (the reply of POST /mission/draft). Only
// decoded and read; inReplyTo and refs go back unchanged when the mail is sent.
struct MissionDraft
{
    // "email" or "text", as asked.
    QString kind;
    // The account the reply goes out from unless the user picks another.
    QString account;
    // The user's personal sending account, when the home base offers one.
    std::optional<QString> personal;
    QString to;
    QString subject;
    QString body;
    QString inReplyTo;
    std::optional<QList<QString>> refs;
    // The recipient's messaging handle, for a text reply.
    std::optional<QString> handle;
    std::optional<bool> group;
    std::optional<QList<QString>> members;
    std::optional<QString> warning;
    // Files already attached on the thread, by name.
    std::optional<QList<QString>> attachments;

    static std::optional<MissionDraft> fromJson(const QJsonObject& object);
    static std::optional<MissionDraft> decode(const QByteArray& body);
};
