#pragma once

#include <QString>

#include <optional>

class QJsonObject;

// The reply of GET /usage as the widgets read it: only the meters shown in the usage line. A
// percent that is missing, null or not a whole number fails the whole reply.
struct UsageReply
{
    struct Window
    {
        qint64 percent = 0;
    };
    struct Claude
    {
        std::optional<Window> fiveHour;
        std::optional<Window> week;
        std::optional<Window> fable;
    };
    struct Grok
    {
        qint64 percent = 0;
    };

    std::optional<Claude> claude;
    std::optional<Grok> grok;

    static std::optional<UsageReply> fromJson(const QJsonObject& object);

    // "Claude 5h 42% · wk 61%   Fable 7%   Grok 12%", with the parts that are there; nothing when
    // no meter is.
    std::optional<QString> line() const;
};
