#pragma once

#include <chrono>

// How much a timeline entry needs the user, and for how long that holds: the host's stand-in for
// the widget service's relevance. The stack widget orders its screens by the score.
struct TimelineEntryRelevance
{
    float score = 0;
    std::chrono::seconds duration{900};

    bool operator==(const TimelineEntryRelevance&) const = default;
};
