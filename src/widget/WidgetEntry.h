#pragma once

#include "widget/Entry.h"

#include <variant>

// An entry of any widget's timeline; the host picks the view by the entry's type.
using WidgetEntry = std::variant<Entry>;
