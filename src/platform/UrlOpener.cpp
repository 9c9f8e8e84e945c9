/*
 * Chooses the process-wide opener: one installed through setShared wins over the desktop's.
 */
#include "platform/UrlOpener.h"

#include "platform/AppLifetime.h"
#include "platform/DesktopUrlOpener.h"

namespace {
// Not owned: whoever installs an opener must reset this before destroying it.
UrlOpener* g_override = nullptr;
}

UrlOpener::UrlOpener(QObject* parent) : QObject(parent) {}

UrlOpener::~UrlOpener() = default;

UrlOpener& UrlOpener::shared()
{
    if (g_override)
        return *g_override;
    // The application object ends it as it goes.
    static AppOwned<DesktopUrlOpener> desktop;
    return desktop.get([] { return new DesktopUrlOpener; });
}

void UrlOpener::setShared(UrlOpener* opener)
{
    g_override = opener;
}

bool UrlOpener::openDefaultApplication(const QString&)
{
    // An opener that doesn't override this reports failure.
    return false;
}
