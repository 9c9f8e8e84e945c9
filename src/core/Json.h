#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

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

    // The key read as T: one of the types above, or its optional for an optional key.
    template <typename T> T read(QLatin1StringView key)
    {
        if constexpr (std::is_same_v<T, QString>)
            return string(key);
        else if constexpr (std::is_same_v<T, bool>)
            return boolean(key);
        else if constexpr (std::is_same_v<T, double>)
            return number(key);
        else if constexpr (std::is_same_v<T, qint64>)
            return integer(key);
        else if constexpr (std::is_same_v<T, QList<QString>>)
            return strings(key);
        else if constexpr (std::is_same_v<T, std::optional<QString>>)
            return optString(key);
        else if constexpr (std::is_same_v<T, std::optional<bool>>)
            return optBoolean(key);
        else if constexpr (std::is_same_v<T, std::optional<double>>)
            return optNumber(key);
        else if constexpr (std::is_same_v<T, std::optional<qint64>>)
            return optInteger(key);
        else if constexpr (std::is_same_v<T, std::optional<QList<QString>>>)
            return optStrings(key);
        else
            static_assert(!sizeof(T), "no JSON reading for this type");
    }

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

// One key of a record that Json::record reads, and the member it fills.
template <typename Record, typename Member> struct JsonField
{
    QLatin1StringView key;
    Member Record::*member;
};

namespace Json {
template <typename Record, typename Member>
constexpr JsonField<Record, Member> field(const char* key, Member Record::*member)
{
    return {QLatin1StringView(key), member};
}

// A record whose members are read straight from keys, each as its member's type (see
// JsonReader::read), the rest left as the record starts them; nothing when any key fails.
//
//     return Json::record(obj, Json::field("id", &Foo::id), Json::field("port", &Foo::port));
template <typename Record, typename... Members>
std::optional<Record> record(const QJsonObject& object, const JsonField<Record, Members>&... fields)
{
    JsonReader r(object);
    Record out;
    ((out.*fields.member = r.read<Members>(fields.key)), ...);
    if (!r.ok())
        return std::nullopt;
    return out;
}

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
