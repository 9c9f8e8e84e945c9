#include "widget/StackWidget.h"

#include "widget/StackConfig.h"
#include "widget/StackProvider.h"

WidgetDescriptor StackWidget::descriptor()
{
    WidgetDescriptor d;
    d.kind = QStringLiteral("TarnvalesStack");
    d.displayName = QStringLiteral("Quorrel Stack");
    d.description = QStringLiteral(
        "Your screens in one widget. Shows what needs you; ‹ › flips. Edit Widget picks the screens.");
    d.families = {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large, WidgetFamily::extraLarge};
    d.provider = std::make_shared<StackProvider>();
    d.defaultConfiguration = StackConfig().toJson();
    return d;
}
