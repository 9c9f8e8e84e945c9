#pragma once

#include "core/StringEnum.h"

#include <QColor>
#include <QString>

// The screens the widgets can show, in catalogue order (messages before calendar, agents last).
// The raw value (toString) is the word the app uses for the Mission Control section of the same
// name, so a link built from it opens that section; fromString takes exact raw values only.
enum class Screen
{
    today,
    email,
    messages,
    calendar,
    ingest,
    projects,
    areas,
    mocs,
    skills,
    archives,
    ingestLog,
    vault,
    agents,
};
template <> struct EnumNames<Screen>
{
    static constexpr std::array<const char*, 13> names{
        "today", "email",  "messages", "calendar",  "ingest", "projects", "areas",
        "mocs",  "skills", "archives", "ingestLog", "vault",  "agents"};
};

// The catalogue: fixed for each screen.
QString title(Screen screen);
// A symbol name for Symbols.
QString symbol(Screen screen);
// An opaque sRGB colour.
QColor color(Screen screen);
// One line saying what the screen's widget shows.
QString summary(Screen screen);
