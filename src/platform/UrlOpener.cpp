#include "platform/UrlOpener.h"

#include "platform/DesktopUrlOpener.h"

namespace {
UrlOpener* g_override = nullptr;
}

UrlOpener::UrlOpener(QObject* parent) : QObject(parent) {}

UrlOpener::~UrlOpener() = default;

UrlOpener& UrlOpener::shared()
{
    if (g_override)
        return *g_override;
    static auto* desktop = new DesktopUrlOpener;
    return *desktop;
}

void UrlOpener::setShared(UrlOpener* opener)
{
    g_override = opener;
}

bool UrlOpener::openDefaultApplication(const QString&)
{
    return false;
}
