#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>

// Time as the vault sees it. "Now" is the shared Scheduler's, so a test's manual clock dates new
// notes and stamps; the blocking wait of the readers (which poll for evicted notes) goes through a
// replaceable function, so a test can move its manual clock instead of sleeping. Any thread.
class VaultClock
{
public:
    using Wait = std::function<void(std::chrono::milliseconds)>;

    static QDateTime now();
    // A date as notes write it, "yyyy-MM-dd" in the local time zone: today moved by days.
    static QString day(int daysFromToday = 0);
    // Blocks the calling thread for about that long (never the GUI thread).
    static void wait(std::chrono::milliseconds duration);
    // Replaces the wait; an empty function restores the real one.
    static void setWait(Wait wait);
};
