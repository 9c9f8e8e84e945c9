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

QString JsonReader::string(QLatin1StringView key)
{
    if (!value(key, true))
        return {};
    return optString(key).value_or(QString());
}

std::optional<QString> JsonReader::optString(QLatin1StringView key)
{
    const auto v = value(key, false);
    if (!v)
        return std::nullopt;
    if (!v->isString()) {
        wrongType(key, "text");
        return std::nullopt;
    }
    return v->toString();
}

bool JsonReader::boolean(QLatin1StringView key)
{
    if (!value(key, true))
        return false;
    return optBoolean(key).value_or(false);
}

std::optional<bool> JsonReader::optBoolean(QLatin1StringView key)
{
    const auto v = value(key, false);
    if (!v)
        return std::nullopt;
    if (!v->isBool()) {
        wrongType(key, "true or false");
        return std::nullopt;
    }
    return v->toBool();
}

double JsonReader::number(QLatin1StringView key)
{
    if (!value(key, true))
        return 0;
    return optNumber(key).value_or(0);
}

std::optional<double> JsonReader::optNumber(QLatin1StringView key)
{
    const auto v = value(key, false);
    if (!v)
        return std::nullopt;
    if (!v->isDouble()) {
        wrongType(key, "a number");
        return std::nullopt;
    }
    return v->toDouble();
}

qint64 JsonReader::integer(QLatin1StringView key)
{
    if (!value(key, true))
        return 0;
    return optInteger(key).value_or(0);
}

std::optional<qint64> JsonReader::optInteger(QLatin1StringView key)
{
    const auto v = value(key, false);
    if (!v)
        return std::nullopt;
    const auto i = exactInteger(*v);
    if (!i)
        wrongType(key, "a whole number");
    return i;
}

QJsonObject JsonReader::object(QLatin1StringView key)
{
    if (!value(key, true))
        return {};
    return optObject(key).value_or(QJsonObject());
}

std::optional<QJsonObject> JsonReader::optObject(QLatin1StringView key)
{
    const auto v = value(key, false);
    if (!v)
        return std::nullopt;
    if (!v->isObject()) {
        wrongType(key, "an object");
        return std::nullopt;
    }
    return v->toObject();
}

QJsonArray JsonReader::array(QLatin1StringView key)
{
    if (!value(key, true))
        return {};
    return optArray(key).value_or(QJsonArray());
}

std::optional<QJsonArray> JsonReader::optArray(QLatin1StringView key)
{
    const auto v = value(key, false);
    if (!v)
        return std::nullopt;
    if (!v->isArray()) {
        wrongType(key, "a list");
        return std::nullopt;
    }
    return v->toArray();
}

QList<QString> JsonReader::strings(QLatin1StringView key)
{
    if (!value(key, true))
        return {};
    return optStrings(key).value_or(QList<QString>());
}

std::optional<QList<QString>> JsonReader::optStrings(QLatin1StringView key)
{
    const auto a = optArray(key);
    if (!a)
        return std::nullopt;
    QList<QString> out;
    out.reserve(a->size());
    for (const QJsonValue& v : *a) {
        if (!v.isString()) {
            wrongType(key, "a list of texts");
            return std::nullopt;
        }
        out.append(v.toString());
    }
    return out;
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
