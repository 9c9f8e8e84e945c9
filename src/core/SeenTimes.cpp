#include "core/SeenTimes.h"

#include "platform/KeyValueStore.h"
#include "platform/Scheduler.h"
#include "platform/StoredValue.h"
#include "platform/WidgetCenter.h"

#include <QUuid>

namespace {

const QString kSeenAt = QStringLiteral("seenAt");
const QString kDeskSyncedAt = QStringLiteral("deskSyncedAt");
const QString kDeviceId = QStringLiteral("deviceId");

// A dictionary of chat key -> number, or empty when the stored value is anything else: one value
// that is not a number spoils the whole dictionary, which the next write then replaces.
QVariantMap numberDictionary(const QString& key)
{
    const auto map = KeyValueStore::standard().map(key);
    if (!map)
        return {};
    for (const QVariant& v : *map) {
        if (!StoredValue::toNumber(v))
            return {};
    }
    return *map;
}

} // namespace

void markSeen(const QString& chatKey)
{
    QVariantMap seen = numberDictionary(kSeenAt);
    seen.insert(chatKey, Scheduler::shared().nowMs() / 1000.0);
    KeyValueStore::standard().setValue(kSeenAt, seen);
    // The widget host reads its own copy, replaced whole so both always agree.
    KeyValueStore::group().setValue(kSeenAt, seen);
    WidgetCenter::shared().reloadTimelines(QStringLiteral("TarnvalesWidget"));
    WidgetCenter::shared().reloadTimelines(QStringLiteral("TarnvalesStack"));
}

double deskSyncedAt(const QString& chatKey)
{
    return StoredValue::toNumber(numberDictionary(kDeskSyncedAt).value(chatKey)).value_or(0.0);
}

void setDeskSyncedAt(double mark, const QString& chatKey)
{
    QVariantMap marks = numberDictionary(kDeskSyncedAt);
    marks.insert(chatKey, mark);
    KeyValueStore::standard().setValue(kDeskSyncedAt, marks);
}

QString deviceId()
{
    if (const auto stored = KeyValueStore::standard().string(kDeviceId))
        return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    KeyValueStore::standard().setValue(kDeviceId, id);
    return id;
}
