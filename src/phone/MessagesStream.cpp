/*
 * Turns the bytes of a streamed answer into content blocks and live text. feed() cuts chunks into
 * lines, and line() parses each data line into an Event and acts on its type: a block start stores
 * the object, deltas gather in hashes keyed by the block's index, and a block stop parses the
 * gathered tool input. Text deltas also drive flush(), which limits how often the reply callback
 * runs. finish() belongs last: it trims the text buffers and writes the gathered pieces into the
 * blocks. Event and Delta hold views that own no bytes, so they are used up before line() returns.
 */
#include "phone/MessagesStream.h"

#include "platform/JsonPull.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QJsonValue>

#include <cmath>

// Values of another type than expected count as absent; a key given twice counts by its last value.
struct MessagesStream::Delta
{
    // A content_block_delta without a type is dropped by line(); a message_delta is read for
    // stopReason alone and needs none.
    std::optional<QString> type;
    // The JSON string as written, quotes included; escaped when it holds a backslash.
    std::optional<QByteArrayView> text;
    std::optional<QString> partialJson;
    std::optional<QString> thinking;
    std::optional<QString> signature;
    std::optional<QString> stopReason;
};

namespace {

using Delta = MessagesStream::Delta;

// The fields of one event that the reader uses, pulled out of its JSON in one pass.
struct Event
{
    std::optional<QString> type;
    // The index as a number; integral() tells whether it is a whole one.
    std::optional<double> index;
    std::optional<Delta> delta;
    // The raw JSON of content_block when it is an object, and of error.
    std::optional<QByteArrayView> contentBlock;
    std::optional<QByteArrayView> error;

    // Accepts 1 and 1.0, refuses 1.5. The bound lies below 2^53, where a double still holds whole
    // numbers exactly, and keeps the cast to qint64 in range.
    std::optional<qint64> integralIndex() const
    {
        if (!index || !std::isfinite(*index) || std::trunc(*index) != *index || std::abs(*index) > 9.0e15)
            return std::nullopt;
        return qint64(*index);
    }
};

// Consumes the value whatever its type, so that the member loop of the caller can go on to the
// next key.
std::optional<QString> optionalString(JsonPull& p)
{
    if (p.peek() == JsonPull::Type::string) {
        QString value;
        if (p.string(value))
            return value;
        return std::nullopt;
    }
    p.skip();
    return std::nullopt;
}

// A string value as written, quotes included, checked; nothing for any other value.
std::optional<QByteArrayView> rawString(JsonPull& p)
{
    if (p.peek() != JsonPull::Type::string) {
        p.skip();
        return std::nullopt;
    }
    const QByteArrayView raw = p.raw();
    // appendJsonString() cuts one byte off each end, so anything shorter than two quotes must not
    // get through.
    if (raw.size() < 2)
        return std::nullopt;
    return raw;
}

// The caller assigns the result even when it is empty, so a later delta key that is no object
// clears an earlier one.
std::optional<Delta> readDelta(JsonPull& p)
{
    if (p.peek() != JsonPull::Type::object) {
        p.skip();
        return std::nullopt;
    }
    Delta d;
    p.enterObject();
    QByteArrayView key;
    while (p.member(key)) {
        // Each branch has to consume the value of its key, the unknown ones by skip(), before the
        // loop asks for the next member.
        if (key == "type")
            d.type = optionalString(p);
        else if (key == "text")
            d.text = rawString(p);
        else if (key == "partial_json")
            d.partialJson = optionalString(p);
        else if (key == "thinking")
            d.thinking = optionalString(p);
        else if (key == "signature")
            d.signature = optionalString(p);
        else if (key == "stop_reason")
            d.stopReason = optionalString(p);
        else
            p.skip();
    }
    return d;
}

// The event of one data line, or nothing when it is not a JSON object.
std::optional<Event> readEvent(QByteArrayView json)
{
    JsonPull p(json);
    if (!p.enterObject())
        return std::nullopt;
    Event e;
    QByteArrayView key;
    while (p.member(key)) {
        if (key == "type") {
            e.type = optionalString(p);
        } else if (key == "index") {
            double number = 0;
            if (p.peek() == JsonPull::Type::number && p.number(number))
                e.index = number;
            else {
                // Clears the number of an earlier index key, as the last value counts even when it
                // has the wrong type.
                e.index.reset();
                p.skip();
            }
        } else if (key == "delta") {
            e.delta = readDelta(p);
        } else if (key == "content_block") {
            // The type is asked for before raw() moves past the value.
            const bool object = p.peek() == JsonPull::Type::object;
            const QByteArrayView raw = p.raw();
            e.contentBlock = object ? std::optional<QByteArrayView>(raw) : std::nullopt;
        } else if (key == "error") {
            e.error = p.raw();
        } else {
            p.skip();
        }
    }
    // When finish() fails the whole event is dropped, fields already read included, so a broken
    // line changes no state.
    if (!p.finish())
        return std::nullopt;
    return e;
}

QJsonObject objectOf(QByteArrayView json)
{
    // fromRawData() wraps the bytes without copying them, which is enough as they are needed only
    // during the parse. Invalid JSON, or JSON that is no object, gives an empty object.
    return QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size())).object();
}

// The string of key, or empty when it is absent or not a string.
QString stringOf(const QJsonObject& object, QLatin1StringView key)
{
    return object.value(key).toString();
}

constexpr QLatin1StringView kType("type");

} // namespace

MessagesStream::MessagesStream(QString soFar, Reply onReply, Clock clock)
    : m_soFar(std::move(soFar)), m_onReply(std::move(onReply)), m_clock(std::move(clock))
{}

void MessagesStream::feed(QByteArrayView chunk)
{
    m_lines.feed(chunk, [this](QByteArrayView l) { line(l); });
}

void MessagesStream::line(QByteArrayView line)
{
    // Checked for each line, since one chunk can carry several and onReply may call stop() in
    // between.
    if (m_stopped || m_error)
        return;
    // Other lines are passed over because the event's type is read from its JSON. The 6 below is
    // the length of this prefix, space included.
    if (!line.startsWith("data: "))
        return;
    const std::optional<Event> event = readEvent(line.sliced(6));
    if (!event || !event->type)
        return;
    const QString& type = *event->type;

    if (type == u"content_block_delta") {
        const std::optional<qint64> index = event->integralIndex();
        if (!index || !event->delta || !event->delta->type)
            return;
        delta(*index, *event->delta);
    } else if (type == u"content_block_start") {
        const std::optional<qint64> index = event->integralIndex();
        if (!index || !event->contentBlock)
            return;
        start(*index, objectOf(*event->contentBlock));
    } else if (type == u"content_block_stop") {
        if (const std::optional<qint64> index = event->integralIndex())
            stopBlock(*index);
    } else if (type == u"message_delta") {
        // A message_delta without a string stop_reason leaves the earlier reason in place.
        if (event->delta && event->delta->stopReason)
            m_stopReason = *event->delta->stopReason;
    } else if (type == u"message_stop") {
        m_complete = true;
    } else if (type == u"error") {
        // Stays the message when the error is absent, is no object or has no string under
        // "message".
        QString message = QStringLiteral("The stream failed.");
        if (event->error) {
            const QJsonDocument error =
                QJsonDocument::fromJson(QByteArray::fromRawData(event->error->data(), event->error->size()));
            const QJsonValue text = error.object().value(QLatin1StringView("message"));
            if (error.isObject() && text.isString())
                message = text.toString();
        }
        m_error = message;
    }
}

void MessagesStream::start(qint64 index, QJsonObject block)
{
    m_order.append(index);
    const QString type = stringOf(block, kType);
    if (type == u"tool_use") {
        // The input starts empty and its JSON text gathers in m_jsons until stopBlock() parses it.
        // Without a stop event it stays an empty object.
        block.insert(QStringLiteral("input"), QJsonObject());
        m_jsons.insert(index, QString());
    } else if (type == u"text") {
        Text text;
        text.append(stringOf(block, QLatin1StringView("text")).toUtf8());
        m_texts.insert(index, std::move(text));
    }
    // A block started again at the same index replaces the earlier one with everything gathered.
    m_blocks.insert(index, Block{std::move(block), std::nullopt, std::nullopt, false});
}

void MessagesStream::delta(qint64 index, const Delta& delta)
{
    const QString& type = *delta.type;
    if (type == u"text_delta") {
        // Creates the entry if there is none. Text for an index that never started is gathered but
        // not shown, as currentText() walks m_order.
        Text& text = m_texts[index];
        if (delta.text)
            text.appendJsonString(*delta.text);
        if (const auto it = m_blocks.find(index); it != m_blocks.end())
            it->textChanged = true;
        flush(false);
    } else if (type == u"input_json_delta") {
        // A piece need not be valid JSON by itself: {"a": and 1} parse only once joined.
        m_jsons[index].append(delta.partialJson.value_or(QString()));
    } else if (type == u"thinking_delta") {
        const auto it = m_blocks.find(index);
        if (it == m_blocks.end())
            return;
        // Seeded with what the block start carried, so that "A" there and a delta "b" give "Ab"
        // instead of "b".
        if (!it->thinking)
            it->thinking = stringOf(it->object, QLatin1StringView("thinking"));
        it->thinking->append(delta.thinking.value_or(QString()));
    } else if (type == u"signature_delta") {
        const auto it = m_blocks.find(index);
        if (it == m_blocks.end())
            return;
        if (!it->signature)
            it->signature = stringOf(it->object, QLatin1StringView("signature"));
        it->signature->append(delta.signature.value_or(QString()));
    }
}

void MessagesStream::stopBlock(qint64 index)
{
    const auto json = m_jsons.constFind(index);
    if (json == m_jsons.constEnd())
        return;
    QJsonObject input;
    // A tool call without any input pieces keeps the empty object and is not parsed.
    if (!json->isEmpty()) {
        // Broken or partial JSON gives the call no arguments rather than failing the exchange.
        const QJsonDocument parsed = QJsonDocument::fromJson(json->toUtf8());
        if (parsed.isObject())
            input = parsed.object();
    }
    if (const auto it = m_blocks.find(index); it != m_blocks.end())
        it->object.insert(QStringLiteral("input"), input);
}

void MessagesStream::Text::append(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return;
    // Each piece is whole UTF-8 (the reader checked it), so a decoder needs no state between them.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const qsizetype room = decoder.requiredSpace(utf8.size());
    // Only the first length characters are text, the rest is spare room. With length 100, size 110
    // and room 20, 120 does not fit and the buffer grows to 220.
    if (text.size() < length + room)
        text.resize(std::max(length + room, text.size() * 2));
    QChar* end = decoder.appendToBuffer(text.data() + length, utf8);
    // data() has detached the string by now, so constData() points into the same buffer and the
    // difference is the new length.
    length = end - text.constData();
}

void MessagesStream::Text::appendJsonString(QByteArrayView raw)
{
    const QByteArrayView body = raw.sliced(1, raw.size() - 2);
    // Without a backslash the bytes between the quotes are the text itself; otherwise the JSON
    // reader resolves the escapes, and a string it refuses adds nothing.
    if (!body.contains('\\')) {
        append(body);
        return;
    }
    JsonPull p(raw);
    QString decoded;
    if (p.string(decoded))
        append(decoded.toUtf8());
}

// Goes by the order in which blocks started, not by index. Texts "A", "" and "B" give "A", a blank
// line and "B", without a doubled gap.
QString MessagesStream::currentText() const
{
    QString out;
    for (const qint64 index : m_order) {
        const auto it = m_texts.constFind(index);
        if (it == m_texts.constEnd() || it->isEmpty())
            continue;
        if (!out.isEmpty())
            out += QLatin1StringView("\n\n");
        out += it->whole();
    }
    return out;
}

void MessagesStream::flush(bool force)
{
    if (m_stopped)
        return;
    const qint64 now = m_clock();
    // After a call at 1000, 1120 is still too early and 1121 passes. Skipped text is not lost, as
    // the next call builds the whole reply anew. m_lastEmit starts at half the minimum so that the
    // first subtraction does not overflow and passes at once.
    if (!force && now - m_lastEmit <= flushIntervalMs)
        return;
    m_lastEmit = now;
    const QString current = currentText();
    QString whole;
    if (!m_soFar.isEmpty() && !current.isEmpty())
        whole = m_soFar + QLatin1StringView("\n\n") + current;
    else
        whole = m_soFar.isEmpty() ? current : m_soFar;
    if (!whole.isEmpty() && m_onReply)
        m_onReply(whole);
}

void MessagesStream::endOfBody()
{
    m_lines.finish([this](QByteArrayView l) { line(l); });
}

// Gives a result even when no message_stop came, so a caller that needs a whole answer must ask
// complete() too.
std::optional<MessagesStream::Result> MessagesStream::finish()
{
    // Comes before the check, since the last line can itself be an error event.
    endOfBody();
    if (m_error || m_stopped)
        return std::nullopt;
    // Nothing is appended any more: the texts are read as they stand, without copies.
    for (Text& text : m_texts)
        text.trim();
    flush(true);
    // onReply may have called stop() during the flush.
    if (m_stopped)
        return std::nullopt;

    Result result;
    for (const qint64 index : m_order) {
        const auto it = m_blocks.find(index);
        if (it == m_blocks.end())
            continue;
        Block& block = *it;
        // A block no text delta touched keeps the text it was started with.
        if (block.textChanged) {
            const auto text = m_texts.constFind(index);
            block.object.insert(QStringLiteral("text"),
                                text == m_texts.constEnd() ? QString() : text->whole());
        }
        if (block.thinking)
            block.object.insert(QStringLiteral("thinking"), *block.thinking);
        if (block.signature)
            block.object.insert(QStringLiteral("signature"), *block.signature);
        // The object now holds the gathered strings; a further thinking or signature delta would
        // be seeded from it again.
        block.textChanged = false;
        block.thinking.reset();
        block.signature.reset();
        result.content.append(block.object);
    }
    result.text = currentText();
    result.stopReason = m_stopReason;
    return result;
}
