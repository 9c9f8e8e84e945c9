#pragma once

#include "core/HomeBase.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Tells the mail Mac, after the fact, what this device did to mail over IMAP (archive, delete,
// read). Each verb waits in a queue kept in this device's standard defaults ("missionAfterQueue",
// an array of {verb, refs}, oldest first) until a Mac has taken it with a POST of /mission/after.
// One flush runs at a time and sends one entry at a time; only entries a Mac confirmed (200-499)
// leave the stored array, so nothing queued meanwhile is lost. Failures are silent. Main thread.
class MissionAfterQueue : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString verb;
        QStringList refs;
        bool operator==(const Entry&) const = default;
    };
    // The Mac to tell, asked afresh for every entry: the mail Mac, else the main one.
    using Target = std::function<std::optional<HomeBase>()>;

    static QString key() { return QStringLiteral("missionAfterQueue"); }

    explicit MissionAfterQueue(Target target, QObject* parent = nullptr);

    // The stored queue; a value of another shape reads as empty.
    static QList<Entry> stored();

    // Appends an entry, then flushes; done runs when that flush has ended.
    void queue(const QString& verb, const QStringList& refs, std::function<void()> done = {});
    // Sends the stored entries in order until one is not confirmed. A flush asked for while one
    // runs joins it: done runs when the running flush ends.
    void flush(std::function<void()> done = {});

private:
    void sendFirst();
    void finish();
    static void store(const QList<Entry>& entries);

    Target m_target;
    bool m_flushing = false;
    QList<std::function<void()>> m_waiters;
};
