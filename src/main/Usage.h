#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// One home base's usage report (GET /usage): how much of each agent's allowance is spent per limit
// window, and the turn and token counts of today and this week. Only read; times stay the wire's
// milliseconds since 1970.
struct Usage
{
    struct Window
    {
        // Share used, in percent; shown as given.
        qint64 percent = 0;
        std::optional<double> resetsAt;
        // When this window was read; only the `fable` window's is used.
        std::optional<double> at;

        static std::optional<Window> fromJson(const QJsonObject& object);
        bool operator==(const Window&) const = default;
    };
    struct Claude
    {
        std::optional<Window> fiveHour;
        std::optional<Window> week;
        std::optional<Window> fable;
        double at = 0;

        static std::optional<Claude> fromJson(const QJsonObject& object);
        bool operator==(const Claude&) const = default;
    };
    struct Grok
    {
        qint64 percent = 0;
        // "day", "week" or "month" as sent; views show anything else as "week".
        QString period;
        std::optional<double> resetsAt;
        double at = 0;

        static std::optional<Grok> fromJson(const QJsonObject& object);
        bool operator==(const Grok&) const = default;
    };
    struct Count
    {
        qint64 turns = 0;
        qint64 tokens = 0;

        static std::optional<Count> fromJson(const QJsonObject& object);
        bool operator==(const Count&) const = default;
    };
    struct Turns
    {
        // Keyed by names the home base chooses; only their totals are shown.
        QMap<QString, Count> today;
        QMap<QString, Count> week;

        static std::optional<Turns> fromJson(const QJsonObject& object);
        bool operator==(const Turns&) const = default;
    };

    std::optional<Claude> claude;
    std::optional<Grok> grok;
    std::optional<Turns> turns;

    // Any unreadable part, however deeply nested, rejects the whole report.
    static std::optional<Usage> fromJson(const QJsonObject& object);
    static std::optional<Usage> decode(const QByteArray& body);

    bool operator==(const Usage&) const = default;
};
