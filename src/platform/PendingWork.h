#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

// Work waiting for something to happen, each piece only for as long as the object it was asked
// for with lives. Not locked: its owner keeps it on one thread, or under its own lock.
class PendingWork
{
public:
    void add(QObject* context, std::function<void()> work)
    {
        m_work.append({QPointer<QObject>(context), std::move(work)});
    }

    // Everything waiting, taken out: what is added afterwards waits for the next take.
    PendingWork take() { return std::exchange(*this, {}); }

    // Runs each piece whose object still lives, in the order they were added.
    void run() const
    {
        for (const auto& [context, work] : m_work) {
            if (context && work)
                work();
        }
    }

private:
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_work;
};
