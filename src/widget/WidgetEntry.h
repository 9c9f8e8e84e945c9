#pragma once

#include "widget/Entry.h"
#include "widget/ScreenEntry.h"

#include <variant>

// An entry of any widget's timeline; the host picks the view by the entry's type: the agents
// widget's Entry, or the ScreenEntry of the screen and stack widgets.
using WidgetEntry = std::variant<Entry, ScreenEntry>;
