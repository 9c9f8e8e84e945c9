#include "core/ThemeMode.h"

#include "platform/KeyValueStore.h"

bool StoredTheme::isPro()
{
    return fromStored(KeyValueStore::standard().string(key())) == ThemeMode::pro;
}

ThemeMode StoredTheme::fromStored(const std::optional<QString>& stored)
{
    return stored && *stored == u"pro" ? ThemeMode::pro : ThemeMode::dos;
}
