#include "phone/PhoneChatFiles.h"

#include "core/ChatFileName.h"
#include "core/CoalescingFileWriter.h"
#include "platform/AppLifetime.h"
#include "platform/AppPaths.h"
#include "platform/OffThread.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

CoalescingFileWriter& writer()
{
    // Owned by the application object: what waits reaches the disk as it ends.
    static AppOwned<CoalescingFileWriter> instance;
    return instance.get([] {
        return new CoalescingFileWriter(
            [](const QString& name) -> std::optional<QString> {
                const std::optional<QString> dir = PhoneChatFiles::folder();
                if (!dir)
                    return std::nullopt;
                return *dir + QLatin1Char('/') + name;
            },
            // Serialised on the writer's thread, not on the main thread: the history holds every
            // image of the chat.
            [](const std::any& history) {
                return QJsonDocument(std::any_cast<const QJsonArray&>(history))
                    .toJson(QJsonDocument::Compact);
            },
            QStringLiteral("Could not save a phone chat"));
    });
}

QJsonArray parse(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return {};
    const QJsonArray array = document.array();
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return {};
    }
    return array;
}

} // namespace

namespace PhoneChatFiles {

std::optional<QString> fileName(const QString& sessionId)
{
    return chatFileName(sessionId);
}

std::optional<QString> folder()
{
    const QString dir = AppPaths::appDataDir() + QStringLiteral("/phone-chats");
    if (!AppPaths::ensurePrivateDir(dir).ok)
        return std::nullopt;
    return dir;
}

void save(const QString& sessionId, const QJsonArray& history)
{
    if (const std::optional<QString> name = fileName(sessionId))
        writer().save(*name, history);
}

void remove(const QString& sessionId)
{
    if (const std::optional<QString> name = fileName(sessionId))
        writer().remove(*name);
}

QJsonArray loadNow(const QString& sessionId)
{
    const std::optional<QString> name = fileName(sessionId);
    if (!name)
        return {};
    if (const auto pending = writer().pending<QJsonArray>(*name))
        return pending->value_or(QJsonArray());
    const QString dir = AppPaths::appDataDir() + QStringLiteral("/phone-chats");
    QFile file(dir + QLatin1Char('/') + *name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

void load(const QString& sessionId, QObject* context, std::function<void(const QJsonArray&)> done)
{
    OffThread::run(
        context, [sessionId] { return loadNow(sessionId); }, std::move(done));
}

void flush()
{
    writer().flush();
}

} // namespace PhoneChatFiles
