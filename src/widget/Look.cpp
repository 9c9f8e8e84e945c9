#include "widget/Look.h"

#include "core/ThemeMode.h"
#include "platform/KeyValueStore.h"

Look readLook()
{
    const ThemeMode mode =
        StoredTheme::fromStored(KeyValueStore::group().string(QStringLiteral("themeMode")));
    return Look{mode == ThemeMode::pro};
}
