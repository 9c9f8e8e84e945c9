#include "core/RelayEnvelope.h"

#include "core/Json.h"
#include "core/RelaySealing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstring>

namespace {

// A JSON string literal, quotes included, escaped by the JSON writer itself.
QByteArray jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The bytes of standard base64 text, fill included.
constexpr std::array<bool, 256> kBase64Bytes = [] {
    std::array<bool, 256> table{};
    for (unsigned char c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (unsigned char c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (unsigned char c = '0'; c <= '9'; ++c)
        table[c] = true;
    table['+'] = table['/'] = table['='] = true;
    return table;
}();

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks the members of a top-level JSON object just far enough to find the one "body" member
// whose value is a plain base64 string. Anything unusual (escaped keys, a second "body", a body
// of another shape, text that is not an object) gives nothing, and the caller parses the whole
// text the ordinary way instead.
class BodyFinder
{
public:
    explicit BodyFinder(const QByteArray& text) : m_text(text) {}

    // The span of the body's value, quotes included.
    std::optional<std::pair<qsizetype, qsizetype>> find()
    {
        std::optional<std::pair<qsizetype, qsizetype>> found;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        if (take('}'))
            return std::nullopt;
        while (true) {
            skipSpace();
            const qsizetype keyStart = m_at;
            if (!skipString())
                return std::nullopt;
            const QByteArrayView key(m_text.constData() + keyStart + 1, m_at - keyStart - 2);
            if (key.contains('\\'))
                return std::nullopt;
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            const qsizetype valueStart = m_at;
            if (!skipValue())
                return std::nullopt;
            if (key == "body") {
                if (found || !isPlainBase64String(valueStart, m_at))
                    return std::nullopt;
                found = std::make_pair(valueStart, m_at);
            }
            skipSpace();
            if (take(','))
                continue;
            if (take('}'))
                break;
            return std::nullopt;
        }
        return found;
    }

private:
    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (m_at < m_text.size() && isSpace(m_text[m_at]))
            ++m_at;
    }

    bool skipString()
    {
        if (!take('"'))
            return false;
        const char* data = m_text.constData();
        const qsizetype size = m_text.size();
        while (m_at < size) {
            // Long strings (the body) are crossed in one search for the closing quote.
            const void* quote = std::memchr(data + m_at, '"', size_t(size - m_at));
            if (!quote)
                return false;
            const qsizetype q = static_cast<const char*>(quote) - data;
            const void* escape = std::memchr(data + m_at, '\\', size_t(q - m_at));
            if (!escape) {
                m_at = q + 1;
                return true;
            }
            // Step over the escape and the character it escapes, then search again.
            m_at = (static_cast<const char*>(escape) - data) + 2;
        }
        return false;
    }

    bool skipValue()
    {
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at];
        if (c == '"')
            return skipString();
        if (c == '{' || c == '[') {
            int depth = 0;
            while (m_at < m_text.size()) {
                const char d = m_text[m_at];
                if (d == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_at;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        const qsizetype start = m_at;
        while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '}' && !isSpace(m_text[m_at]))
            ++m_at;
        return m_at > start;
    }

    bool isPlainBase64String(qsizetype begin, qsizetype end) const
    {
        if (end - begin < 2 || m_text[begin] != '"' || m_text[end - 1] != '"')
            return false;
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.constData());
        for (qsizetype i = begin + 1; i < end - 1; ++i) {
            if (!kBase64Bytes[bytes[i]])
                return false;
        }
        return true;
    }

    const QByteArray& m_text;
    qsizetype m_at = 0;
};

} // namespace

QByteArray encodeRequestEnvelope(const QString& n, qint64 ts, const QByteArray& method, const QString& path,
                                 const HttpHeaders& headers, const QByteArray& body)
{
    QJsonObject headerObject;
    for (const auto& [name, value] : headers.fields())
        headerObject.insert(QString::fromUtf8(name), QString::fromUtf8(value));

    QByteArray out;
    out.reserve(256 + path.size() + body.size() / 3 * 4 + 4 + 64 * headers.size());
    out += "{\"v\":1,\"n\":";
    out += jsonString(n);
    out += ",\"ts\":";
    out += QByteArray::number(ts);
    out += ",\"method\":";
    out += jsonString(QString::fromLatin1(method));
    out += ",\"path\":";
    out += jsonString(path);
    out += ",\"headers\":";
    out += Json::compact(headerObject);
    // Base64 needs no escaping inside a JSON string.
    out += ",\"body\":\"";
    out += body.toBase64();
    out += "\"}";
    return out;
}

std::optional<RelayAnswer> decodeRelayAnswer(const QByteArray& json)
{
    // A large body is cut out before parsing (it is plain base64, so the rest stays valid JSON
    // with null in its place) and decoded straight from the bytes.
    const std::optional<std::pair<qsizetype, qsizetype>> bodySpan = BodyFinder(json).find();
    std::optional<QJsonObject> object;
    if (bodySpan) {
        QByteArray rest;
        rest.reserve(json.size() - (bodySpan->second - bodySpan->first) + 4);
        rest.append(QByteArrayView(json).first(bodySpan->first));
        rest.append("null");
        rest.append(QByteArrayView(json).sliced(bodySpan->second));
        object = Json::parseObject(rest);
    } else {
        object = Json::parseObject(json);
    }
    if (!object)
        return std::nullopt;

    JsonReader reader(*object);
    RelayAnswer answer;
    answer.status = reader.integer(QLatin1StringView("status"));
    if (!reader.ok())
        return std::nullopt;

    const QJsonValue headers = object->value(QLatin1StringView("headers"));
    if (headers.isObject()) {
        const QJsonObject h = headers.toObject();
        if (std::all_of(h.begin(), h.end(), [](const QJsonValue& v) { return v.isString(); })) {
            for (auto it = h.begin(); it != h.end(); ++it)
                answer.headers.add(it.key().toUtf8(), it.value().toString().toUtf8());
        }
    }

    if (bodySpan) {
        const QByteArrayView text =
            QByteArrayView(json).sliced(bodySpan->first + 1, bodySpan->second - bodySpan->first - 2);
        answer.body = standardBase64Decoded(text).value_or(QByteArray());
    } else if (const QJsonValue body = object->value(QLatin1StringView("body")); body.isString()) {
        answer.body = standardBase64Decoded(body.toString().toLatin1()).value_or(QByteArray());
    }
    return answer;
}
