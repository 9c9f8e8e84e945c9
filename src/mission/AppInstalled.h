#pragma once

#include "platform/AppLifetime.h"

#include <memory>

// The one T the application installs for everyone to share, held for the application object,
// which lets it go as it ends; the holder itself is never destroyed, so a late caller still finds
// one (empty, to be filled again). One holder per T.
template <typename T> std::shared_ptr<T>& appInstalled()
{
    static std::shared_ptr<T>* const holder = [] {
        auto* held = new std::shared_ptr<T>;
        AppLifetime::atEnd([held] {
            std::shared_ptr<T> gone;
            {
                gone.swap(*held);
            }
        });
        return held;
    }();
    return *holder;
}
