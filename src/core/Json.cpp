#include "core/Json.h"

#include <QJsonDocument>

#include <cmath>

void JsonReader::fail(const QString& why)
{
    if (m_error.isEmpty())
        m_error = why;
}

bool JsonReader::has(QLatin1StringView key) const
{
    const auto it = m_object.constFind(key);
    return it != m_object.constEnd() && !it->isNull();
}

std::optional<QJsonValue> JsonReader::value(QLatin1StringView key, bool required)
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull() || it->isUndefined()) {
        if (required)
            fail(QStringLiteral("missing key %1").arg(key));
        return std::nullopt;
    }
    return *it;
}

void JsonReader::wrongType(QLatin1StringView key, const char* type)
{
    fail(QStringLiteral("key %1 is not %2").arg(key, QLatin1StringView(type)));
}

namespace {
std::optional<qint64> exactInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // 2^63 itself is out of range; every double below it in magnitude converts exactly.
    if (!std::isfinite(d) || std::trunc(d) != d || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        return std::nullopt;
    // QJsonValue keeps integers read from text exactly; prefer that over the double.
    return v.toInteger(static_cast<qint64>(d));
}
} // namespace

// Each reader looks its key up once: a required key fails when missing, null or of another type;
// an optional one only when present with another type.
QString JsonReader::string(QLatin1StringView key)
{
    return take<QString>(key, true, "text",
                         [](const QJsonValue& v) -> std::optional<QString> {
                             if (!v.isString())
                                 return std::nullopt;
                             return v.toString();
                         })
        .value_or(QString());
}

std::optional<QString> JsonReader::optString(QLatin1StringView key)
{
    return take<QString>(key, false, "text", [](const QJsonValue& v) -> std::optional<QString> {
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    });
}

namespace {
std::optional<bool> asBool(const QJsonValue& v)
{
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}
std::optional<double> asNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}
std::optional<QJsonObject> asObject(const QJsonValue& v)
{
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}
std::optional<QJsonArray> asArray(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    return v.toArray();
}
std::optional<QList<QString>> asStrings(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    const QJsonArray a = v.toArray();
    QList<QString> out;
    out.reserve(a.size());
    for (const QJsonValue& item : a) {
        if (!item.isString())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}
std::optional<QList<qint64>> asIntegers(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    const QJsonArray a = v.toArray();
    QList<qint64> out;
    out.reserve(a.size());
    for (const QJsonValue& item : a) {
        const std::optional<qint64> i = exactInteger(item);
        if (!i)
            return std::nullopt;
        out.append(*i);
    }
    return out;
}
} // namespace

bool JsonReader::boolean(QLatin1StringView key)
{
    return take<bool>(key, true, "true or false", asBool).value_or(false);
}

std::optional<bool> JsonReader::optBoolean(QLatin1StringView key)
{
    return take<bool>(key, false, "true or false", asBool);
}

double JsonReader::number(QLatin1StringView key)
{
    return take<double>(key, true, "a number", asNumber).value_or(0);
}

std::optional<double> JsonReader::optNumber(QLatin1StringView key)
{
    return take<double>(key, false, "a number", asNumber);
}

qint64 JsonReader::integer(QLatin1StringView key)
{
    return take<qint64>(key, true, "a whole number", exactInteger).value_or(0);
}

std::optional<qint64> JsonReader::optInteger(QLatin1StringView key)
{
    return take<qint64>(key, false, "a whole number", exactInteger);
}

QJsonObject JsonReader::object(QLatin1StringView key)
{
    return take<QJsonObject>(key, true, "an object", asObject).value_or(QJsonObject());
}

std::optional<QJsonObject> JsonReader::optObject(QLatin1StringView key)
{
    return take<QJsonObject>(key, false, "an object", asObject);
}

QJsonArray JsonReader::array(QLatin1StringView key)
{
    return take<QJsonArray>(key, true, "a list", asArray).value_or(QJsonArray());
}

std::optional<QJsonArray> JsonReader::optArray(QLatin1StringView key)
{
    return take<QJsonArray>(key, false, "a list", asArray);
}

QList<QString> JsonReader::strings(QLatin1StringView key)
{
    return take<QList<QString>>(key, true, "a list of texts", asStrings).value_or(QList<QString>());
}

std::optional<QList<QString>> JsonReader::optStrings(QLatin1StringView key)
{
    return take<QList<QString>>(key, false, "a list of texts", asStrings);
}

std::optional<QList<qint64>> JsonReader::optIntegers(QLatin1StringView key)
{
    return take<QList<qint64>>(key, false, "a list of whole numbers", asIntegers);
}

namespace Json {
std::optional<QJsonObject> parseObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonArray> parseArray(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
} // namespace Json
