#include "core/StreamBacklog.h"

namespace {

// Reads a JSON object's members from its start, a character at a time, as far as a glance needs.
class GlanceScanner
{
public:
    explicit GlanceScanner(QStringView text) : m_text(text) {}

    void skipSpace()
    {
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at].unicode();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++m_at;
        }
    }

    bool take(char16_t c)
    {
        skipSpace();
        if (m_at >= m_text.size() || m_text[m_at].unicode() != c)
            return false;
        ++m_at;
        return true;
    }

    bool sees(char16_t c)
    {
        skipSpace();
        return m_at < m_text.size() && m_text[m_at].unicode() == c;
    }

    // A string without escapes, read in place; nothing for one with an escape or no end.
    std::optional<QStringView> plainString()
    {
        if (!take(u'"'))
            return std::nullopt;
        const qsizetype from = m_at;
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at].unicode();
            if (c == u'\\' || c < 0x20)
                return std::nullopt;
            if (c == u'"')
                return m_text.sliced(from, m_at++ - from);
            ++m_at;
        }
        return std::nullopt;
    }

    // Steps over a string (escapes and all) or a number or literal; false for anything else.
    bool skipValue()
    {
        skipSpace();
        if (m_at >= m_text.size())
            return false;
        if (m_text[m_at].unicode() == u'"') {
            ++m_at;
            while (m_at < m_text.size()) {
                const qsizetype quote = m_text.indexOf(u'"', m_at);
                if (quote < 0)
                    return false;
                // A quote is the string's end unless an odd run of backslashes comes before it.
                qsizetype slashes = 0;
                while (quote - slashes - 1 >= m_at && m_text[quote - slashes - 1].unicode() == u'\\')
                    ++slashes;
                m_at = quote + 1;
                if (slashes % 2 == 0)
                    return true;
            }
            return false;
        }
        const qsizetype from = m_at;
        while (m_at < m_text.size()) {
            const char16_t c = m_text[m_at].unicode();
            if (c == u',' || c == u'}' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
                break;
            if (c == u'{' || c == u'[' || c == u'"')
                return false;
            ++m_at;
        }
        return m_at > from;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

bool hasChat(StreamEvent::Type type)
{
    return type != StreamEvent::Type::ping && type != StreamEvent::Type::pong;
}

} // namespace

std::optional<StreamBacklog::Glance> StreamBacklog::glance(QStringView frame)
{
    GlanceScanner scan(frame);
    if (!scan.take(u'{'))
        return std::nullopt;
    std::optional<StreamEvent::Type> type;
    std::optional<QStringView> sessionId;
    bool first = true;
    while (!scan.sees(u'}')) {
        if (!first && !scan.take(u','))
            return std::nullopt;
        first = false;
        const std::optional<QStringView> key = scan.plainString();
        if (!key || !scan.take(u':'))
            return std::nullopt;
        if (*key == u"type" || *key == u"sessionId") {
            const std::optional<QStringView> value = scan.plainString();
            if (!value)
                return std::nullopt;
            if (*key == u"type") {
                if (type)
                    return std::nullopt;
                type = fromString<StreamEvent::Type>(*value);
                if (!type)
                    return std::nullopt;
            } else {
                if (sessionId)
                    return std::nullopt;
                sessionId = *value;
            }
            if (type && (sessionId || !hasChat(*type)))
                return Glance{*type, sessionId ? sessionId->toString() : QString()};
            continue;
        }
        if (!scan.skipValue())
            return std::nullopt;
    }
    // The object ended: a kind that names no chat still is what it says.
    if (type && !hasChat(*type))
        return Glance{*type, QString()};
    return std::nullopt;
}

void StreamBacklog::add(const WebSocketMessage& message)
{
    std::optional<Glance> seen;
    if (message.kind == WebSocketMessage::Kind::text)
        seen = glance(message.text);
    if (seen && seen->type == StreamEvent::Type::stdout) {
        for (qsizetype i = m_waiting.size() - 1; i >= 0; --i) {
            const std::optional<Glance>& before = m_waiting[i].glance;
            if (!before)
                break;
            if (before->sessionId != seen->sessionId)
                continue;
            if (before->type == StreamEvent::Type::stdout) {
                m_waiting.removeAt(i);
                ++m_replaced;
            }
            break;
        }
    }
    m_waiting.append({message, std::move(seen)});
}

WebSocketMessage StreamBacklog::take()
{
    return m_waiting.takeFirst().message;
}
