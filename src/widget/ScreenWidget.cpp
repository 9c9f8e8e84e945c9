#include "widget/ScreenWidget.h"

#include "widget/ScreenProvider.h"

WidgetDescriptor screenWidgetDescriptor(Screen screen)
{
    WidgetDescriptor d;
    d.kind = QStringLiteral("TarnvalesScreen.") + toString(screen);
    d.displayName = title(screen);
    d.description = summary(screen);
    d.families = {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large, WidgetFamily::extraLarge};
    d.provider = std::make_shared<ScreenProvider>(screen);
    return d;
}
