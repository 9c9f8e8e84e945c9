#include "widget/TarnvalesWidgetBundle.h"

#include "core/E2EURLProtocol.h"
#include "widget/ScreenWidget.h"
#include "widget/StackWidget.h"
#include "widget/TarnvalesWidget.h"

TarnvalesWidgetBundle::TarnvalesWidgetBundle(HttpClient* client)
{
    E2EURLProtocol::registerClass(client ? *client : HttpClient::shared());
}

WidgetRegistry TarnvalesWidgetBundle::body()
{
    WidgetRegistry registry;
    registry.add(TarnvalesWidget::descriptor());

    registry.add(ScreenWidget<TodayKind>::descriptor());
    registry.add(ScreenWidget<EmailKind>::descriptor());
    registry.add(ScreenWidget<MessagesKind>::descriptor());
    registry.add(ScreenWidget<CalendarKind>::descriptor());
    registry.add(ScreenWidget<IngestKind>::descriptor());
    registry.add(ScreenWidget<ProjectsKind>::descriptor());

    registry.add(ScreenWidget<AreasKind>::descriptor());
    registry.add(ScreenWidget<MOCsKind>::descriptor());
    registry.add(ScreenWidget<SkillsKind>::descriptor());
    registry.add(ScreenWidget<ArchivesKind>::descriptor());
    registry.add(ScreenWidget<IngestLogKind>::descriptor());
    registry.add(ScreenWidget<VaultKind>::descriptor());

    registry.add(StackWidget::descriptor());
    return registry;
}
