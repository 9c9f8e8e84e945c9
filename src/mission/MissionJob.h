#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The state of one job that runs a row's action, on a home base (its action and undo replies and
// "job" messages of the /mission socket) or on this device (built by the store). A job whose state
// changed is a different value with the same id.
struct MissionJob
{
    QString id;
    // The action's script and the chip's text, label and billing, as on the chip that started it.
    QString script;
    QString text;
    QString label;
    bool billed = false;
    // The job hides its row while it runs.
    bool hides = false;
    // The toast offers to cancel or undo it.
    bool undoable = false;
    // "waiting", "running", "done", "undone" or "failed"; any other text is taken as it comes.
    QString state;
    // Why it failed; may be empty.
    QString detail;
    // Seconds it waits before it runs.
    std::optional<qint64> waitS;

    static std::optional<MissionJob> fromJson(const QJsonObject& object);
    static std::optional<MissionJob> decode(const QByteArray& body);

    // The toast's one line: the label capitalised word by word, then what the state says ("… in 4 s",
    // "… running (Claude)…", "… sent", "… done", "… cancelled", "… undone", "… failed: <detail>").
    QString line() const;

    bool operator==(const MissionJob&) const = default;
};

// Every word's first letter upper case and the rest lower case ("add to calendar" -> "Add To
// Calendar"); words are split at blanks, which are kept.
QString capitalizedWords(const QString& text);
