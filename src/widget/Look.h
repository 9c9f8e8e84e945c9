#pragma once

// The look of the widgets: pro when the app's theme, copied into the group store as "themeMode",
// is its pro theme; the default (dos) look otherwise.
struct Look
{
    bool pro = false;

    bool operator==(const Look&) const = default;
};

// Reads the group store afresh on every call; never fails (a missing value is the default look).
Look readLook();
