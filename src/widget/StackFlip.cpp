#include "widget/StackFlip.h"

#include "platform/KeyValueStore.h"
#include "platform/Scheduler.h"
#include "widget/Screen.h"

namespace {
const QString kPick = QStringLiteral("stackPick");
const QString kPickAt = QStringLiteral("stackPickAt");
constexpr double kHoldSeconds = 1800;
} // namespace

void StackFlip::perform() const
{
    if (!fromString<Screen>(screen))
        return;
    KeyValueStore& group = KeyValueStore::group();
    group.setValue(kPick, screen);
    group.setValue(kPickAt, double(Scheduler::shared().nowMs()) / 1000.0);
}

QString recentStackPick()
{
    const KeyValueStore& group = KeyValueStore::group();
    const double at = group.number(kPickAt).value_or(0);
    const double now = double(Scheduler::shared().nowMs()) / 1000.0;
    if (now - at >= kHoldSeconds)
        return {};
    return group.string(kPick).value_or(QString());
}
