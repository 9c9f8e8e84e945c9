#pragma once

#include "widget/Screen.h"
#include "widget/WidgetRegistry.h"

#include <concepts>

// A tag naming the screen of one screen widget; never instantiated.
template <typename K>
concept ScreenKind = requires
{
    {
        K::screen
        } -> std::convertible_to<Screen>;
};

struct TodayKind
{
    static constexpr Screen screen = Screen::today;
};
struct EmailKind
{
    static constexpr Screen screen = Screen::email;
};
struct MessagesKind
{
    static constexpr Screen screen = Screen::messages;
};
struct CalendarKind
{
    static constexpr Screen screen = Screen::calendar;
};
struct IngestKind
{
    static constexpr Screen screen = Screen::ingest;
};
struct ProjectsKind
{
    static constexpr Screen screen = Screen::projects;
};
struct AreasKind
{
    static constexpr Screen screen = Screen::areas;
};
struct MOCsKind
{
    static constexpr Screen screen = Screen::mocs;
};
struct SkillsKind
{
    static constexpr Screen screen = Screen::skills;
};
struct ArchivesKind
{
    static constexpr Screen screen = Screen::archives;
};
struct IngestLogKind
{
    static constexpr Screen screen = Screen::ingestLog;
};
struct VaultKind
{
    static constexpr Screen screen = Screen::vault;
};

// The screen widget of one screen: kind "TarnvalesScreen.<raw value>", named and described by the
// catalogue, no configuration, every family.
WidgetDescriptor screenWidgetDescriptor(Screen screen);

template <ScreenKind K> struct ScreenWidget
{
    static WidgetDescriptor descriptor() { return screenWidgetDescriptor(K::screen); }
};
