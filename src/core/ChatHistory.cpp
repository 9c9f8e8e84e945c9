#include "core/ChatHistory.h"

#include "core/ChatFileName.h"
#include "core/CoalescingFileWriter.h"
#include "platform/AppLifetime.h"
#include "platform/AppPaths.h"
#include "platform/OffThread.h"

#include <QFile>

namespace {

CoalescingFileWriter& writer()
{
    // Owned by the application object: what waits reaches the disk as it ends, after the reads.
    static AppOwned<CoalescingFileWriter> instance;
    return instance.get([] {
        return new CoalescingFileWriter([](const QString& path) { return std::optional<QString>(path); },
                                        [](const std::any& messages) {
                                            return StreamMessage::listToJson(
                                                std::any_cast<const QList<StreamMessage>&>(messages));
                                        },
                                        QStringLiteral("Could not save a chat history"));
    });
}

std::optional<QString> historyDir()
{
    const QString dir = AppPaths::appDataDir() + QStringLiteral("/history");
    if (!AppPaths::ensurePrivateDir(dir).ok)
        return std::nullopt;
    return dir;
}

std::optional<QString> historyPath(const QString& chatKey)
{
    const auto name = ChatHistory::fileName(chatKey);
    if (!name)
        return std::nullopt;
    const auto dir = historyDir();
    if (!dir)
        return std::nullopt;
    return *dir + QLatin1Char('/') + *name;
}

QList<StreamMessage> newest(const QList<StreamMessage>& messages)
{
    if (messages.size() <= ChatHistory::kLimit)
        return messages;
    return messages.mid(messages.size() - ChatHistory::kLimit);
}
} // namespace

namespace ChatHistory {
std::optional<QString> fileName(const QString& chatKey)
{
    return chatFileName(chatKey);
}

void flush()
{
    writer().flush();
}

void load(const QString& chatKey, QObject* context, Loaded done)
{
    // Made here, on the caller's thread, before the read runs: the writer sees the caller's saves.
    writer();
    OffThread::run(
        OffThread::history(), context, [chatKey] { return loadHistory(chatKey); },
        [done = std::move(done)](const QList<StreamMessage>& messages) {
            if (done)
                done(messages);
        });
}
} // namespace ChatHistory

std::optional<QUrl> historyURL(const QString& chatKey)
{
    const auto path = historyPath(chatKey);
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

void saveHistory(const QList<StreamMessage>& messages, const QString& chatKey)
{
    const auto path = historyPath(chatKey);
    if (!path)
        return;
    writer().save(*path, newest(messages));
}

QList<StreamMessage> loadHistory(const QString& chatKey)
{
    const auto path = historyPath(chatKey);
    if (!path)
        return {};
    if (const auto pending = writer().pending<QList<StreamMessage>>(*path))
        return pending->value_or(QList<StreamMessage>());

    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return StreamMessage::listFromJson(file.readAll()).value_or(QList<StreamMessage>());
}

void deleteHistory(const QString& chatKey)
{
    const auto path = historyPath(chatKey);
    if (!path)
        return;
    writer().remove(*path);
}
