#pragma once

#include "widget/Screen.h"

// The stack navigation a stacked entry carries: the screens behind its arrows, and where the shown
// screen stands.
struct StackNav
{
    Screen prev = Screen::today;
    Screen next = Screen::today;
    // Counted from 1.
    int position = 1;
    int total = 1;

    bool operator==(const StackNav&) const = default;
};
