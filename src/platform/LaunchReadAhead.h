#pragma once

#include <functional>
#include <thread>
#include <utility>

// Work that main starts at launch so the GUI thread finds it done: reading the settings, loading
// the font configuration and the icon font. It runs on a thread of its own: most of it starts
// before the application object, to which OffThread's pools belong, and all of it is joined as
// main's scope ends, so the process never ends inside a library still loading. A result the GUI
// thread needs goes over through a HandOff, which waits only when asked for before it is ready.
class LaunchReadAhead
{
public:
    explicit LaunchReadAhead(std::function<void()> work) : m_thread(std::move(work)) {}
    LaunchReadAhead(LaunchReadAhead&&) = default;
    LaunchReadAhead& operator=(LaunchReadAhead&&) = default;

private:
    std::jthread m_thread;
};
