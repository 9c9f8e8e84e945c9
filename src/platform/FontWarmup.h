#pragma once

#include "platform/LaunchReadAhead.h"

// Loads the system's font configuration on a thread of its own while the application object is
// still being made. The first text the window lays out otherwise waits for it (~10 ms of parsing
// configuration files and reading font caches) on the GUI thread. The font library keeps one
// shared configuration, so the GUI thread later finds it ready; if it asks sooner, the library's
// own locking makes it wait or load its own.
class FontWarmup
{
public:
    FontWarmup();
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

private:
    // Joined when destroyed: the process must not end while it is inside the font library.
    LaunchReadAhead m_thread;
};
