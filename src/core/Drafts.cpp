#include "core/Drafts.h"

#include "platform/KeyValueStore.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QVariantMap>

namespace {
const QString kDrafts = QStringLiteral("drafts");
const QString kDraftsAt = QStringLiteral("draftsAt");

bool isNumber(const QVariant& v)
{
    const int type = v.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Int;
}

// The dictionary under a key when every value in it is of the wanted kind; otherwise it counts as
// empty, like a dictionary that is not there.
QVariantMap typedMap(const QString& defaultsKey, bool (*valueOk)(const QVariant&))
{
    const auto map = KeyValueStore::standard().map(defaultsKey);
    if (!map)
        return {};
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        if (!valueOk(*it))
            return {};
    }
    return *map;
}

QVariantMap textMap(const QString& defaultsKey)
{
    return typedMap(defaultsKey, [](const QVariant& v) { return v.typeId() == QMetaType::QString; });
}

QVariantMap numberMap(const QString& defaultsKey)
{
    return typedMap(defaultsKey, &isNumber);
}

QHash<QString, QString>& pendingMessages()
{
    static QHash<QString, QString> messages;
    return messages;
}
} // namespace

QString draftText(const QString& chatKey)
{
    return textMap(kDrafts).value(chatKey).toString();
}

void saveDraft(const QString& text, const QString& chatKey)
{
    QVariantMap drafts = textMap(kDrafts);
    if (text.isEmpty())
        drafts.remove(chatKey);
    else
        drafts.insert(chatKey, text);
    KeyValueStore::standard().setValue(kDrafts, drafts);

    QVariantMap at = numberMap(kDraftsAt);
    at.insert(chatKey, double(Scheduler::shared().nowMs()));
    KeyValueStore::standard().setValue(kDraftsAt, at);
}

double draftSavedAt(const QString& chatKey)
{
    return storedTime(kDraftsAt, chatKey);
}

double storedTime(const QString& defaultsKey, const QString& chatKey)
{
    return numberMap(defaultsKey).value(chatKey, 0.0).toDouble();
}

void queuePendingMessage(const QString& text, const QString& chatKey)
{
    pendingMessages().insert(chatKey, text);
}

std::optional<QString> takePendingMessage(const QString& chatKey)
{
    auto& messages = pendingMessages();
    const auto it = messages.find(chatKey);
    if (it == messages.end())
        return std::nullopt;
    QString text = *it;
    messages.erase(it);
    return text;
}
