#pragma once

#include <QString>

// The stack's arrows: records the screen flipped to as the pick that every stack widget shows
// for the next 1800 seconds, without opening the app.
struct StackFlip
{
    // A screen's raw value.
    QString screen;

    // Stores "stackPick" and the current time in seconds since 1970 as "stackPickAt" in the group
    // store. A value that names no screen is not stored.
    void perform() const;
};

// The screen raw value picked less than 1800 seconds ago, or nothing.
QString recentStackPick();
