#include "platform/LoginItem.h"

#include "platform/AutostartLoginItem.h"

namespace {
LoginItem* g_override = nullptr;
}

LoginItem::~LoginItem() = default;

LoginItem& LoginItem::shared()
{
    if (g_override)
        return *g_override;
    static AutostartLoginItem autostart;
    return autostart;
}

void LoginItem::setShared(LoginItem* item)
{
    g_override = item;
}
