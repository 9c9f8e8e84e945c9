#include "phone/MessagesStream.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

// An integer index, as the events number their blocks.
std::optional<qint64> integerOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

// The string of key, or empty when it is absent or not a string.
QString stringOf(const QJsonObject& object, QLatin1StringView key)
{
    return object.value(key).toString();
}

constexpr QLatin1StringView kType("type");
constexpr QLatin1StringView kIndex("index");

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
    if (m_stopped || m_error)
        return;
    if (!line.startsWith("data: "))
        return;
    const QByteArrayView payload = line.sliced(6);
    // Parsed in place: the document copies what it keeps.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(payload.data(), payload.size()));
    if (!document.isObject())
        return;
    const QJsonObject event = document.object();
    const QJsonValue typeValue = event.value(kType);
    if (!typeValue.isString())
        return;
    const QString type = typeValue.toString();

    if (type == u"content_block_delta") {
        const std::optional<qint64> index = integerOf(event.value(kIndex));
        const QJsonValue d = event.value(QLatin1StringView("delta"));
        if (!index || !d.isObject())
            return;
        delta(*index, d.toObject());
    } else if (type == u"content_block_start") {
        const std::optional<qint64> index = integerOf(event.value(kIndex));
        const QJsonValue block = event.value(QLatin1StringView("content_block"));
        if (!index || !block.isObject())
            return;
        start(*index, block.toObject());
    } else if (type == u"content_block_stop") {
        if (const std::optional<qint64> index = integerOf(event.value(kIndex)))
            stopBlock(*index);
    } else if (type == u"message_delta") {
        const QJsonValue d = event.value(QLatin1StringView("delta"));
        if (!d.isObject())
            return;
        const QJsonValue reason = d.toObject().value(QLatin1StringView("stop_reason"));
        if (reason.isString())
            m_stopReason = reason.toString();
    } else if (type == u"error") {
        const QJsonValue error = event.value(QLatin1StringView("error"));
        const QJsonValue message =
            error.isObject() ? error.toObject().value(QLatin1StringView("message")) : QJsonValue();
        m_error = message.isString() ? message.toString() : QStringLiteral("The stream failed.");
    }
}

void MessagesStream::start(qint64 index, QJsonObject block)
{
    m_order.append(index);
    const QString type = stringOf(block, kType);
    if (type == u"tool_use") {
        block.insert(QStringLiteral("input"), QJsonObject());
        m_jsons.insert(index, QString());
    } else if (type == u"text") {
        m_texts.insert(index, stringOf(block, QLatin1StringView("text")));
    }
    // A block started again at the same index replaces the earlier one with everything gathered.
    m_blocks.insert(index, Block{std::move(block), std::nullopt, std::nullopt, false});
}

void MessagesStream::delta(qint64 index, const QJsonObject& delta)
{
    const QJsonValue typeValue = delta.value(kType);
    if (!typeValue.isString())
        return;
    const QString type = typeValue.toString();
    if (type == u"text_delta") {
        m_texts[index].append(stringOf(delta, QLatin1StringView("text")));
        if (const auto it = m_blocks.find(index); it != m_blocks.end())
            it->textChanged = true;
        flush(false);
    } else if (type == u"input_json_delta") {
        m_jsons[index].append(stringOf(delta, QLatin1StringView("partial_json")));
    } else if (type == u"thinking_delta") {
        const auto it = m_blocks.find(index);
        if (it == m_blocks.end())
            return;
        if (!it->thinking)
            it->thinking = stringOf(it->object, QLatin1StringView("thinking"));
        it->thinking->append(stringOf(delta, QLatin1StringView("thinking")));
    } else if (type == u"signature_delta") {
        const auto it = m_blocks.find(index);
        if (it == m_blocks.end())
            return;
        if (!it->signature)
            it->signature = stringOf(it->object, QLatin1StringView("signature"));
        it->signature->append(stringOf(delta, QLatin1StringView("signature")));
    }
}

void MessagesStream::stopBlock(qint64 index)
{
    const auto json = m_jsons.constFind(index);
    if (json == m_jsons.constEnd())
        return;
    QJsonObject input;
    if (!json->isEmpty()) {
        // Broken or partial JSON gives the call no arguments rather than failing the exchange.
        const QJsonDocument parsed = QJsonDocument::fromJson(json->toUtf8());
        if (parsed.isObject())
            input = parsed.object();
    }
    if (const auto it = m_blocks.find(index); it != m_blocks.end())
        it->object.insert(QStringLiteral("input"), input);
}

QString MessagesStream::currentText() const
{
    QString out;
    for (const qint64 index : m_order) {
        const auto it = m_texts.constFind(index);
        if (it == m_texts.constEnd() || it->isEmpty())
            continue;
        if (!out.isEmpty())
            out += QLatin1StringView("\n\n");
        out += *it;
    }
    return out;
}

void MessagesStream::flush(bool force)
{
    if (m_stopped)
        return;
    const qint64 now = m_clock();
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

std::optional<MessagesStream::Result> MessagesStream::finish()
{
    m_lines.finish([this](QByteArrayView l) { line(l); });
    if (m_error || m_stopped)
        return std::nullopt;
    flush(true);
    if (m_stopped)
        return std::nullopt;

    Result result;
    for (const qint64 index : m_order) {
        const auto it = m_blocks.find(index);
        if (it == m_blocks.end())
            continue;
        Block& block = *it;
        if (block.textChanged)
            block.object.insert(QStringLiteral("text"), m_texts.value(index));
        if (block.thinking)
            block.object.insert(QStringLiteral("thinking"), *block.thinking);
        if (block.signature)
            block.object.insert(QStringLiteral("signature"), *block.signature);
        block.textChanged = false;
        block.thinking.reset();
        block.signature.reset();
        result.content.append(block.object);
    }
    result.text = currentText();
    result.stopReason = m_stopReason;
    return result;
}
