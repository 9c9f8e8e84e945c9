#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Strict reading of wire and stored records. Keys equal the field names and unknown keys are
// ignored; a required key that is missing, null or of the wrong JSON type fails the whole record,
// and so does an optional key of the wrong type (absent and null both mean "not given").
//
//     JsonReader r(obj);
//     Foo f{r.string("id"), r.optInteger("port")};
//     if (!r.ok()) return std::nullopt;
class JsonReader
{
public:
    explicit JsonReader(const QJsonObject& object) : m_object(object) {}

    bool ok() const { return m_error.isEmpty(); }
    // The first failure, naming its key ("missing key id", "key port is not a number").
    QString error() const { return m_error; }
    // Marks the record unreadable for a reason of the caller's own (a value out of range).
    void fail(const QString& why);

    bool has(QLatin1StringView key) const;

    QString string(QLatin1StringView key);
    bool boolean(QLatin1StringView key);
    double number(QLatin1StringView key);
    // A JSON number with no fractional part that fits in 64 bits.
    qint64 integer(QLatin1StringView key);
    QJsonObject object(QLatin1StringView key);
    QJsonArray array(QLatin1StringView key);
    QList<QString> strings(QLatin1StringView key);

    std::optional<QString> optString(QLatin1StringView key);
    std::optional<bool> optBoolean(QLatin1StringView key);
    std::optional<double> optNumber(QLatin1StringView key);
    std::optional<qint64> optInteger(QLatin1StringView key);
    std::optional<QJsonObject> optObject(QLatin1StringView key);
    std::optional<QJsonArray> optArray(QLatin1StringView key);
    std::optional<QList<QString>> optStrings(QLatin1StringView key);
    // A list of whole numbers that fit in 64 bits; any other element fails.
    std::optional<QList<qint64>> optIntegers(QLatin1StringView key);

    // A list of records, each read by decode; one unreadable element fails the whole list.
    template <typename T>
    QList<T> list(QLatin1StringView key, const std::function<std::optional<T>(const QJsonObject&)>& decode)
    {
        return decodeList<T>(key, array(key), decode);
    }
    template <typename T>
    std::optional<QList<T>> optList(QLatin1StringView key,
                                    const std::function<std::optional<T>(const QJsonObject&)>& decode)
    {
        const auto a = optArray(key);
        if (!a)
            return std::nullopt;
        return decodeList<T>(key, *a, decode);
    }

private:
    // Looks a key up; a missing or null value fails when required.
    std::optional<QJsonValue> value(QLatin1StringView key, bool required);
    void wrongType(QLatin1StringView key, const char* type);
    // Looks key up once and converts it; a missing value fails only when required, a value the
    // conversion refuses always.
    template <typename T, typename Convert>
    std::optional<T> take(QLatin1StringView key, bool required, const char* type, Convert convert)
    {
        const std::optional<QJsonValue> v = value(key, required);
        if (!v)
            return std::nullopt;
        std::optional<T> out = convert(*v);
        if (!out)
            wrongType(key, type);
        return out;
    }

    template <typename T>
    QList<T> decodeList(QLatin1StringView key, const QJsonArray& a,
                        const std::function<std::optional<T>(const QJsonObject&)>& decode)
    {
        QList<T> out;
        out.reserve(a.size());
        for (const QJsonValue& v : a) {
            std::optional<T> item = v.isObject() ? decode(v.toObject()) : std::nullopt;
            if (!item) {
                wrongType(key, "a list of records");
                return {};
            }
            out.append(std::move(*item));
        }
        return out;
    }

    QJsonObject m_object;
    QString m_error;
};

namespace Json {
// The top-level object or array of a document, or nothing when the bytes are not that.
std::optional<QJsonObject> parseObject(const QByteArray& bytes);
std::optional<QJsonArray> parseArray(const QByteArray& bytes);
QByteArray compact(const QJsonObject& object);

// A reply body read as one record of type T (T::fromJson), or nothing when the body is not a JSON
// object or the record is unreadable.
template <typename T> std::optional<T> decode(const QByteArray& body)
{
    const std::optional<QJsonObject> object = parseObject(body);
    if (!object)
        return std::nullopt;
    return T::fromJson(*object);
}
QByteArray compact(const QJsonArray& array);
} // namespace Json
