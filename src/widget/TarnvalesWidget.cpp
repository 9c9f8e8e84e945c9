#include "widget/TarnvalesWidget.h"

#include "widget/Provider.h"

WidgetDescriptor TarnvalesWidget::descriptor()
{
    WidgetDescriptor d;
    d.kind = QStringLiteral("TarnvalesWidget");
    d.displayName = QStringLiteral("Quorrel");
    d.description =
        QStringLiteral("Your agent chats. Red needs Allow/Deny, … is working, yellow still has open work.");
    d.families = {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large, WidgetFamily::extraLarge};
    d.provider = std::make_shared<Provider>();
    return d;
}
