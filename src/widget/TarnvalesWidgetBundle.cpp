#include "widget/TarnvalesWidgetBundle.h"

#include "core/E2EURLProtocol.h"
#include "widget/TarnvalesWidget.h"

TarnvalesWidgetBundle::TarnvalesWidgetBundle(HttpClient* client)
{
    E2EURLProtocol::registerClass(client ? *client : HttpClient::shared());
}

WidgetRegistry TarnvalesWidgetBundle::body()
{
    WidgetRegistry registry;
    registry.add(TarnvalesWidget::descriptor());
    return registry;
}
