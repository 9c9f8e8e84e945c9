/*
 * Translates between the shell socket's JSON text messages and TerminalFrame values. Incoming text
 * first meets decodeOutput(), which recognises two exact spellings of an output frame and
 * unescapes the data straight into UTF-8. Text that doesn't match goes to Qt's JSON parser, so a
 * miss on the quick path costs time but loses no frame. Outgoing frames are built as JSON objects
 * and written without blanks.
 */
#include "panes/TerminalFrame.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Returns -1 for anything but an ASCII hex digit, which the caller tests before using the value.
int hexDigit(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Writes UTF-16 code units as UTF-8, pairing surrogates; a lone surrogate becomes "?", as
// QString::toUtf8() writes it.
class Utf8Writer
{
public:
    // The writer doesn't check for space: the buffer must hold three bytes for each unit passed
    // in.
    explicit Utf8Writer(char* out) : m_out(out) {}

    // A high surrogate is held back until the next unit shows whether a pair follows. D83D then
    // DE00 gives U+1F600, written as F0 9F 98 80.
    void unit(char16_t u)
    {
        if (m_high) {
            const char16_t high = std::exchange(m_high, 0);
            if (QChar::isLowSurrogate(u)) {
                code(QChar::surrogateToUcs4(high, u));
                return;
            }
            // The held unit had no partner. The current unit is still handled below, and may
            // itself start a new pair.
            code(U'?');
        }
        if (QChar::isHighSurrogate(u)) {
            m_high = u;
            return;
        }
        code(QChar::isLowSurrogate(u) ? U'?' : char32_t(u));
    }
    // Has to be called once after the last unit; otherwise a high surrogate at the very end would
    // be lost. The returned pointer is one past the last byte written.
    char* finish()
    {
        if (m_high)
            code(U'?');
        m_high = 0;
        return m_out;
    }

private:
    // Picks the shortest UTF-8 form by range. U+20AC falls in the three-byte range and becomes E2
    // 82 AC: its top 4 bits, then two groups of 6.
    void code(char32_t c)
    {
        if (c < 0x80) {
            *m_out++ = char(c);
        } else if (c < 0x800) {
            *m_out++ = char(0xc0 | (c >> 6));
            *m_out++ = char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            *m_out++ = char(0xe0 | (c >> 12));
            *m_out++ = char(0x80 | ((c >> 6) & 0x3f));
            *m_out++ = char(0x80 | (c & 0x3f));
        } else {
            *m_out++ = char(0xf0 | (c >> 18));
            *m_out++ = char(0x80 | ((c >> 12) & 0x3f));
            *m_out++ = char(0x80 | ((c >> 6) & 0x3f));
            *m_out++ = char(0x80 | (c & 0x3f));
        }
    }

    char* m_out;
    char16_t m_high = 0;
};

// The JSON string that starts right after an opening quote at `at`, as UTF-8; `at` ends after the
// closing quote. Nothing when the string is not strict JSON.
std::optional<QByteArray> jsonString(QStringView text, qsizetype& at)
{
    // Three bytes of UTF-8 per UTF-16 unit at most; an escape is longer than what it stands for.
    QByteArray out(3 * (text.size() - at), Qt::Uninitialized);
    Utf8Writer writer(out.data());
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.data());
    while (at < text.size()) {
        const char16_t c = chars[at];
        if (c == u'"') {
            ++at;
            // The buffer was sized for the worst case, so it is cut to the bytes really written.
            out.truncate(writer.finish() - out.data());
            return out;
        }
        // JSON allows control characters in a string only as escapes.
        if (c < 0x20)
            return std::nullopt;
        if (c != u'\\') {
            writer.unit(c);
            ++at;
            continue;
        }
        // A backslash as the last character has nothing to escape.
        if (at + 1 >= text.size())
            return std::nullopt;
        const char16_t e = chars[at + 1];
        at += 2;
        switch (e) {
        case u'"':
        case u'\\':
        case u'/':
            writer.unit(e);
            break;
        case u'b':
            writer.unit(u'\b');
            break;
        case u'f':
            writer.unit(u'\f');
            break;
        case u'n':
            writer.unit(u'\n');
            break;
        case u'r':
            writer.unit(u'\r');
            break;
        case u't':
            writer.unit(u'\t');
            break;
        case u'u': {
            // `at` is already past the "u", so all four digits must still lie within the text
            // before any is read.
            if (at + 4 > text.size())
                return std::nullopt;
            int value = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexDigit(chars[at + i]);
                if (digit < 0)
                    return std::nullopt;
                // Builds the unit digit by digit: "001b" runs through 0, 0 and 1 to 1 * 16 + 11 =
                // 27, the escape character.
                value = value * 16 + digit;
            }
            // Goes through the writer like any other unit, so a pair written as two escapes is
            // joined as well.
            writer.unit(char16_t(value));
            at += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

// Output frames as home bases write them, one object with "type" and "data" in either order and no
// blanks, read straight into UTF-8 without building a JSON document: the shell's output is most of
// what the pane receives. Anything else is left to the full parser.
std::optional<TerminalFrame> decodeOutput(QStringView text)
{
    static constexpr QStringView typeFirst = u"{\"type\":\"out\",\"data\":\"";
    static constexpr QStringView dataFirst = u"{\"data\":\"";
    static constexpr QStringView typeLast = u",\"type\":\"out\"}";
    qsizetype at = 0;
    QStringView rest;
    if (text.startsWith(typeFirst)) {
        at = typeFirst.size();
        rest = u"}";
    } else if (text.startsWith(dataFirst)) {
        at = dataFirst.size();
        rest = typeLast;
    } else {
        return std::nullopt;
    }
    std::optional<QByteArray> data = jsonString(text, at);
    // What follows the string has to match to the last character. For {"type":"out","data":"a"}
    // reading starts at 22 and stops at 24, leaving just "}". An additional member or a blank
    // fails here and sends the text to the full parser.
    if (!data || text.sliced(at) != rest)
        return std::nullopt;
    return TerminalFrame{TerminalFrame::Type::out, std::move(data)};
}

} // namespace

std::optional<TerminalFrame> TerminalFrame::decode(const QString& text)
{
    if (std::optional<TerminalFrame> output = decodeOutput(text))
        return output;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1StringView("type"));
    if (!type.isString())
        return std::nullopt;
    const QString word = type.toString();
    // Further members of an exit frame are ignored.
    if (word == u"exit")
        return TerminalFrame{Type::exit, std::nullopt};
    if (word != u"out")
        return std::nullopt;
    // An output frame without usable data is still returned, because its arrival alone tells the
    // link that the shell is live.
    TerminalFrame frame{Type::out, std::nullopt};
    const QJsonValue data = object.value(QLatin1StringView("data"));
    if (data.isString())
        frame.data = data.toString().toUtf8();
    return frame;
}

// QJsonObject keeps its keys sorted, so in("ls") gives {"data":"ls","type":"in"}. Quotes and
// control characters in the typed text are escaped by the serializer.
QString TerminalFrame::in(const QString& data)
{
    return compact(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("in")}, {QStringLiteral("data"), data}});
}

QString TerminalFrame::resize(int cols, int rows)
{
    return compact(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("resize")},
        {QStringLiteral("cols"), cols},
        {QStringLiteral("rows"), rows},
    });
}
