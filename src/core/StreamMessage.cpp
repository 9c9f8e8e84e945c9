#include "core/StreamMessage.h"

#include "core/Json.h"
#include "core/WireTime.h"
#include "platform/Scheduler.h"

#include <QJsonDocument>

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    // QUuid also takes braces; the stored form never has them.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1StringView("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

StreamMessage StreamMessage::make(MessageRole role, const QString& text, const QList<QByteArray>& images)
{
    return StreamMessage{QUuid::createUuid(), role, text, Scheduler::shared().now(), images};
}

std::optional<StreamMessage> StreamMessage::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    const QString idText = r.string(QLatin1StringView("id"));
    const QString roleText = r.string(QLatin1StringView("role"));
    QString text = r.string(QLatin1StringView("text"));
    const double seconds = r.number(QLatin1StringView("timestamp"));
    const QJsonArray imageArray = r.array(QLatin1StringView("images"));
    if (!r.ok())
        return std::nullopt;

    const auto id = uuidFromText(idText);
    const auto role = fromString<MessageRole>(roleText);
    const auto timestamp = WireTime::fromReferenceSeconds(seconds);
    if (!id || !role || !timestamp)
        return std::nullopt;

    QList<QByteArray> images;
    images.reserve(imageArray.size());
    for (const QJsonValue& v : imageArray) {
        if (!v.isString())
            return std::nullopt;
        auto decoded =
            QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        images.append(std::move(decoded.decoded));
    }
    return StreamMessage{*id, *role, std::move(text), *timestamp, std::move(images)};
}

QJsonObject StreamMessage::toJson() const
{
    QJsonArray imageArray;
    for (const QByteArray& image : images)
        imageArray.append(QString::fromLatin1(image.toBase64()));
    return QJsonObject{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("role"), toString(role)},
        {QStringLiteral("text"), text},
        {QStringLiteral("timestamp"), WireTime::referenceSeconds(timestamp)},
        {QStringLiteral("images"), imageArray},
    };
}

std::optional<QList<StreamMessage>> StreamMessage::listFromJson(const QJsonArray& array)
{
    QList<StreamMessage> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            return std::nullopt;
        auto message = fromJson(v.toObject());
        if (!message)
            return std::nullopt;
        out.append(std::move(*message));
    }
    return out;
}

std::optional<QList<StreamMessage>> StreamMessage::listFromJson(const QByteArray& bytes)
{
    const auto array = Json::parseArray(bytes);
    if (!array)
        return std::nullopt;
    return listFromJson(*array);
}

QByteArray StreamMessage::listToJson(const QList<StreamMessage>& messages)
{
    QJsonArray array;
    for (const StreamMessage& m : messages)
        array.append(m.toJson());
    return Json::compact(array);
}
