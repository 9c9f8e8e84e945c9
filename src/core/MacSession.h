#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// An agent session found on a base's machine (an element of `sessions` in GET /mac-sessions).
struct MacSession
{
    // Identity: sent back to adopt or delete the session.
    QString sessionId;
    QString title;
    QString cwd;
    // The folder name under which the sidebar groups it.
    QString folder;
    // Time of its last change, ISO 8601 text with fractional seconds.
    QString updated;
    bool inUse = false;
    std::optional<QString> kind;

    static std::optional<MacSession> fromJson(const QJsonObject& object);

    // `updated` as a time; the distant past when it does not parse (a time without fractional
    // seconds included). Each distinct text is parsed once per process: the sidebar sorts by this
    // every time it builds its tree. Safe from any thread.
    QDateTime updatedDate() const;

    // How many update texts have been parsed so far in this process (for diagnostics and tests).
    static qint64 updatedDateParseCount();

    bool operator==(const MacSession&) const = default;
};

// The internet date-and-time form with a fraction of a second and a zone ("Z" or "+hh:mm"), e.g.
// 2026-03-01T09:15:30.250Z. Nothing for any other form.
std::optional<QDateTime> parseInternetDateTimeWithFraction(const QString& text);
